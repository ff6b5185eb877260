// Reads back what a node logged into its flash, sweep by sweep, with the session facts a consumer needs
// to store it: session number, rates, calibrations, derived channels and the session's text. Two
// formats, by the node features' datalog download version:
//   1  trigger headers (FF FF FD ...) in page memory, big-endian fields
//   2  checked blocks (0xBA data, 0xBB session header, 0xBC and 0xBD timed data), little-endian fields
//
// Use: make one per download, call getNextData until isFinished, and after each sweep look at
// sessionInfoChanged / calibrationChanged for the facts that came with it. A vexa::Error_Communication
// from getNextData can be retried: the next call returns the same sweep. A header that contradicts itself
// ends the download with a vexa::Error.
//
// One downloader is used by one thread.
#pragma once

#include "vexa/core/ChannelMask.h"
#include "vexa/core/Timestamp.h"
#include "vexa/core/Value.h"
#include "vexa/wireless/NodeMemory.h"
#include "vexa/wireless/SampleRate.h"
#include "vexa/wireless/SweepClock.h"
#include "vexa/wireless/WirelessDataPoint.h"
#include "vexa/wireless/WirelessNode.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexa
{

struct DatalogSweep
{
    Timestamp timestamp;
    uint64_t tick = 0;
    std::vector<WirelessDataPoint> data;
    bool calibrated = false;
};

struct DatalogCalibration
{
    uint8_t equationType = 0; // WirelessTypes::CalCoef_EquationType
    uint8_t unit = 0;         // WirelessTypes::CalCoef_Unit
    float slope = 0.0f;
    float offset = 0.0f;

    bool operator==(const DatalogCalibration& other) const = default;
};

class DatalogDownloader
{
public:
    using Calibrations = std::map<uint8_t, DatalogCalibration>; // by channel number, from 1
    using DerivedChannels = std::vector<std::pair<WirelessTypes::DerivedCategory, ChannelMask>>;

    static constexpr const char* noTriggers = "No triggers were found on the Node.";

    // vexa::Error_NotSupported "Logging is not supported by this Node." for a node that cannot log, and
    // "The flash memory of this Node is not supported." for a second-generation node whose flash id the
    // library does not know; vexa::Error_NodeCommunication "Failed to get the Datalog Session Info" when
    // the node does not answer.
    explicit DatalogDownloader(const WirelessNode& node);
    // Over a reader of the given generation (1 or 2), for memories that are not a node's.
    DatalogDownloader(std::unique_ptr<NodeMemory> memory, uint8_t downloadVersion);
    ~DatalogDownloader();

    DatalogDownloader(const DatalogDownloader&) = delete;
    DatalogDownloader& operator=(const DatalogDownloader&) = delete;

    // vexa::Error_NoData at the end ("There is no more data available to download from the Node.") and
    // for data without any header ("No triggers were found on the Node."); both finish the download.
    DatalogSweep getNextData();
    bool isFinished() const;
    float progressPercent() const;

    bool sessionInfoChanged() const { return m_sessionInfoChanged; }
    bool newSessionStarted() const { return m_newSession; }
    bool calibrationChanged() const { return m_calibrationChanged; }
    uint16_t sessionNumber() const { return m_sessionNumber; }
    uint8_t triggerType() const { return m_triggerType; }
    uint32_t sweepsPerSession() const { return m_sweepsPerSession; }
    const ChannelMask& channels() const { return m_channels; }
    const SampleRate& sampleRate() const { return m_sampleRate; }
    const SampleRate& derivedRate() const { return m_derivedRate; }
    bool derivedDataSession() const { return m_derivedSession; }
    const std::string& sessionText() const { return m_sessionText; }
    const Calibrations& channelCalibrations() const { return m_calibrations; }
    const DerivedChannels& derivedChannels() const { return m_derivedChannels; }

private:
    DatalogSweep readNext();
    void parseHeader_v1();
    void parseBlockHeader_v2();
    void parseSessionHeader_v2(uint8_t kind);
    // Replaces the calibrations; calibrationChanged when they differ.
    void readCalibrations(uint32_t blockBytes);
    void startClock(uint64_t nanoseconds);
    void setSessionNumber(uint16_t number);
    DatalogSweep rawSweep();
    DatalogSweep derivedSweep();
    DatalogSweep stamped(std::vector<WirelessDataPoint> points, bool calibrated);
    // Ends the download: the memory's data contradicts itself.
    [[noreturn]] void corrupt(const std::string& what);
    bool littleEndian() const { return m_downloadVersion == 2; }

    std::unique_ptr<NodeMemorySource> m_source;
    bool m_foundHeader = false;
    bool m_finished = false;
    uint64_t m_sweepIndex = 0;
    std::unique_ptr<NodeMemory> m_memory;
    uint8_t m_downloadVersion = 1;
    bool m_derivedSession = false;
    DerivedChannels m_derivedChannels;

    bool m_factsDelivered = true; // the flags below went out with a sweep
    bool m_sessionInfoChanged = false;
    bool m_calibrationChanged = false;
    bool m_newSession = false;
    uint8_t m_triggerType = 0;
    uint32_t m_sweepsPerSession = 0;
    uint16_t m_sessionNumber = 0;
    ChannelMask m_channels;
    SampleRate m_sampleRate{SampleRate::rateType_hertz, 0};
    SampleRate m_derivedRate{SampleRate::rateType_hertz, 0};
    uint8_t m_dataType = 7;
    ValueType m_valueType = valueType_uint16;
    std::string m_sessionText;
    SweepClock m_clock{SampleRate(SampleRate::rateType_hertz, 1), 0};
    Calibrations m_calibrations;
};

} // namespace vexa
