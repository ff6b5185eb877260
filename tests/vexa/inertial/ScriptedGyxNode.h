// A node whose device information and descriptor list are given by the test instead of read from a
// device, over a link that goes nowhere: for the per-model feature tables, which would otherwise need a
// simulator per model. Counts how often each is read.
#pragma once

#include "vexa/core/Connection_Impl_Base.h"
#include "vexa/inertial/GyxModel.h"
#include "vexa/inertial/GyxNode_Impl.h"

#include <atomic>
#include <memory>
#include <vector>

namespace gyxtest
{

class NowhereLink : public vexa::Connection_Impl_Base
{
public:
    void establishConnection() override {}
    std::string description() override { return "nowhere"; }
    std::string port() override { return ""; }
    vexa::Connection::Type type() override { return vexa::Connection::tcp; }
    void disconnect() override {}
    void reconnect() override {}
    void registerParser(vexa::Connection::ParseFunction) override {}
    void unregisterParser() override {}
    void throwIfError() override {}
    void write(const vexa::Bytes&) override {}
    void write(const vexa::ByteStream&) override {}
    void clearBuffer() override {}
    uint32_t byteReadPos() override { return 0; }
    uint32_t byteAppendPos() override { return 0; }
    bool isRawByteMode() override { return false; }
    void rawByteMode(bool) override {}
    vexa::Bytes getRawBytes(uint32_t, uint32_t, uint32_t) override { return {}; }
    vexa::Bytes getRawBytesWithPattern(const uint8_t*, size_t, uint32_t) override { return {}; }
    bool isDebugMode() override { return false; }
    void debugMode(bool) override {}
    std::vector<vexa::ConnectionDebugData> getDebugData(uint32_t) override { return {}; }
    void updateBaudRate(uint32_t) override {}
};

class ScriptedGyxNode : public vexa::GyxNode_Impl
{
public:
    ScriptedGyxNode(const vexa::GyxModel& model, std::vector<uint16_t> descriptors,
                    vexa::Version firmware = vexa::Version(1, 1, 0))
        : GyxNode_Impl(vexa::Connection(std::make_shared<NowhereLink>())), m_descriptors(std::move(descriptors))
    {
        m_info.modelNumber = model.str();
        m_info.fwVersion = firmware;
    }

    vexa::GyxDeviceInfo getDeviceInfo() override
    {
        ++deviceInfoReads;
        return m_info;
    }
    std::vector<uint16_t> getDescriptorSets() override
    {
        ++descriptorReads;
        return m_descriptors;
    }

    std::atomic<int> deviceInfoReads{0};
    std::atomic<int> descriptorReads{0};

private:
    vexa::GyxDeviceInfo m_info;
    std::vector<uint16_t> m_descriptors;
};

} // namespace gyxtest
