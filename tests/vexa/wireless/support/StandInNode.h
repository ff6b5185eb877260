// A wireless node without a radio for tests of the node's settings and configurations: its EEPROM words
// live in memory (unset words read 0xFFFF) and record every read and write, its model and firmware are
// the test's, and its radio resets and power cycles are counted (and fail `failures` times).
#pragma once

#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation.h"
#include "vexa/wireless/Eeprom.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeInfo.h"
#include "vexa/wireless/WirelessNode_Impl.h"

#include <map>
#include <memory>
#include <vector>

namespace standin
{

using namespace vexa;

// Words in memory, laid out as a node's EEPROM lays them out; unset words read 0xFFFF.
class WordEeprom : public Eeprom
{
public:
    WordEeprom() : Eeprom(false, 0) {}

    bool updateCacheFromDevice(uint16_t) override { return true; }
    uint16_t readEeprom(uint16_t location) override
    {
        reads.push_back(location);
        const auto found = words.find(location);
        return found == words.end() ? 0xFFFF : found->second;
    }
    void writeEeprom(uint16_t location, uint16_t value) override
    {
        words[location] = value;
        writes.push_back(location);
    }

    std::map<uint16_t, uint16_t> words;
    std::vector<uint16_t> reads;
    std::vector<uint16_t> writes;
};

// A node whose model, firmware and words the test sets; its radio is a count of resets.
class StandInNode : public WirelessNode_Impl
{
public:
    StandInNode(WirelessModels::NodeModel model, const Version& firmware)
        : WirelessNode_Impl(300, BaseStation(std::shared_ptr<BaseStation_Impl>())), m_model(model), m_firmware(firmware)
    {
    }

    std::shared_ptr<const NodeFeatures> features() override
    {
        if (!m_features)
            m_features = NodeFeatures::create(NodeInfo(m_firmware, m_model, WirelessTypes::region_usa));
        return m_features;
    }
    WirelessModels::NodeModel model() override { return m_model; }
    Version firmwareVersion() override { return m_firmware; }
    Value readEeprom(const EepromLocation& location) override { return memory.readValue(location); }
    void writeEeprom(const EepromLocation& location, const Value& value) override
    {
        memory.writeValue(location, value);
    }
    void resetRadio() override
    {
        ++resets;
        if (failures > 0)
        {
            --failures;
            throw Error_NodeCommunication(300);
        }
    }
    void cyclePower() override
    {
        ++cycles;
        if (failures > 0)
        {
            --failures;
            throw Error_NodeCommunication(300);
        }
    }

    void set(uint16_t location, uint16_t value) { memory.words[location] = value; }
    void setFloat(uint16_t location, float value) { memory.writeFloat(location, value); }
    uint16_t word(uint16_t location) { return memory.readEeprom(location); }

    WordEeprom memory;
    int resets = 0;
    int cycles = 0;
    int failures = 0;

private:
    WirelessModels::NodeModel m_model;
    Version m_firmware;
    std::shared_ptr<const NodeFeatures> m_features;
};

} // namespace standin
