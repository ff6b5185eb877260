// Base of every wireless data packet class: the received packet with its payload decoded into sweeps
// at construction. Each class reads its own layout and calls the shared value reading and channel loop
// here; the packet collector keeps packets of this static type (the sweeps are all it needs later).
#pragma once

#include "vexa/core/ChannelMask.h"
#include "vexa/core/Timestamp.h"
#include "vexa/core/Value.h"
#include "vexa/wireless/DataSweep.h"
#include "vexa/wireless/SweepClock.h"
#include "vexa/wireless/WirelessPacket.h"

#include <any>
#include <cstdint>
#include <vector>

namespace vexa
{

class WirelessDataPacket : public WirelessPacket
{
public:
    WirelessDataPacket() = default;
    ~WirelessDataPacket() override = default;

    WirelessDataPacket(const WirelessDataPacket&) = default;
    WirelessDataPacket(WirelessDataPacket&&) = default;
    WirelessDataPacket& operator=(const WirelessDataPacket&) = default;
    WirelessDataPacket& operator=(WirelessDataPacket&&) = default;

    const std::vector<DataSweep>& sweeps() const { return m_sweeps; }
    // Moves the next sweep not yet handed out to `out` (each is handed out once); false when all have been.
    bool takeNextSweep(std::vector<DataSweep>& out);
    bool moreSweeps() const { return m_nextSweep < m_sweeps.size(); }

    uint32_t dataType() const { return m_dataType; }
    uint32_t sweepSize() const { return m_sweepSize; }
    uint32_t sweepCount() const { return m_sweepCount; }
    uint16_t channelDataOffset() const { return m_channelDataOffset; }

    // One value of the packet's data type at a payload position; std::out_of_range "The requested
    // position is out of range" when its bytes leave the payload.
    Value readValue(uint32_t position) const;
    // Appends the value of one channel of one sweep to `points`.
    void addDataPoint(DataSweep::ChannelData& points, uint8_t channelNumber, uint32_t channelIndex, uint32_t sweepIndex,
                      WirelessChannel::ChannelId channelId) const;

    // The id of a derived (math) channel: algorithm 0 rms, 1 peak-to-peak, 2 velocity in inches per
    // second, 3 crest factor, 4 mean, 5 velocity in millimetres per second; vexa::Error otherwise.
    static WirelessChannel::ChannelId getMathChannelId(uint8_t algorithmId, uint8_t channelNumber);
    // False when the time lies an hour or more after the host's clock.
    static bool timestampWithinRange(const Timestamp& time);

protected:
    // What the channel-data layouts have in common.
    struct ChannelDataHeader
    {
        ChannelMask channels;
        uint8_t sampleRateCode = 0;
        uint8_t dataType = 0;
        uint8_t mode = 0; // sampling mode or form marker
        uint16_t tick = 0;
    };
    // Byte 0 mode, byte 1 mask (channels 1-8), byte 2 rate, byte 3 data type, word 4 tick.
    static ChannelDataHeader readHeader_v1(const ByteStream& payload);
    // Word 0 mask, byte 2 rate, byte 3 mode (high nibble) and data type (low nibble), word 4 tick.
    static ChannelDataHeader readHeader_v2(const ByteStream& payload);
    // Third framing: word 4 mask, byte 6 rate, byte 7 data type, word 8 tick.
    static ChannelDataHeader readHeader_aspp3(const ByteStream& payload);

    // Bytes of one sweep: enabled channels times the bytes of one value.
    static uint32_t sweepSizeOf(const ChannelDataHeader& header);
    // The payload holds at least one whole sweep after the header, and nothing else.
    static bool holdsWholeSweeps(const ByteStream& payload, uint32_t headerBytes, uint32_t sweepSize);

    // Where the sweeps of a packet take their time from.
    enum class SweepTime
    {
        hostClock,            // the host's clock at decoding
        carried,              // seconds and nanoseconds at payload offset 6
        hostClockCountedBack, // the host's clock is the last sweep's time
        carriedNanoseconds,   // 64-bit nanoseconds at payload offset 10 (third framing)
    };

    // Takes over address, flags, type, base RSSI, frequency and payload; node RSSI only when asked.
    void copyReceived(const WirelessPacket& packet, bool keepNodeRssi);
    // Decodes the channel data after a header of `headerBytes`: with the host's clock one sweep, else
    // every whole sweep in the payload (vexa::Error "Invalid Packet" when there is none). A carried time
    // an hour or more ahead throws vexa::Error "Timestamp is out of range". Sweep i gets tick + i
    // (16 bits) and its time from a SweepClock at the packet's rate.
    void decodeChannelData(const ChannelDataHeader& header, uint16_t headerBytes, SweepTime sweepTime,
                           DataSweep::SamplingType samplingType);
    // A sweep with the packet's address, RSSI, frequency, the given rate and the calibration state of
    // the data type, holding the values of sweep `sweepIndex` for every enabled channel.
    DataSweep makeSweep(const ChannelMask& channels, uint32_t sweepIndex, const SampleRate& rate) const;
    void addSweep(DataSweep sweep) { m_sweeps.push_back(std::move(sweep)); }
    // A sweep with the packet's address, RSSI and frequency and nothing else set.
    DataSweep emptySweep() const;
    // The first time of sweeps that carry seconds and nanoseconds; vexa::Error "Timestamp is out of
    // range" when it lies an hour or more ahead.
    static uint64_t checkedTime(uint64_t seconds, uint64_t nanoseconds);
    static uint64_t checkedTime(uint64_t nanoseconds);

    void dataType(uint32_t dataType) { m_dataType = dataType; }
    void sweepSize(uint32_t size) { m_sweepSize = size; }
    void sweepCount(uint32_t count) { m_sweepCount = count; }
    void channelDataOffset(uint16_t offset) { m_channelDataOffset = offset; }
    void reserveSweeps(std::size_t count) { m_sweeps.reserve(count); }

    // The value as the data point stores it (the C++ type of the data type's value type).
    std::any readStored(uint32_t position) const;

private:
    std::vector<DataSweep> m_sweeps;
    uint32_t m_nextSweep = 0;
    uint32_t m_dataType = 7;
    uint32_t m_sweepSize = 0;
    uint32_t m_sweepCount = 0;
    uint16_t m_channelDataOffset = 0;
};

} // namespace vexa
