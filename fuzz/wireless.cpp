// A base station's bytes: the wireless parser with its three framings, the duplicate filter, the rescan
// behind false starts, the replies of waiting base-station commands, and the decoding of data packets and
// node discoveries into what the program reads. The first byte picks the mode:
//  0  raw bytes in chunks, with the commands the next byte chooses waiting for their replies;
//  1  frames built here (the input gives framing, type, node, payload and stray bytes; the checks are made
//     here, so the fuzzer reaches the decoders at once): each frame is decoded alone, then the whole
//     stream goes through the parser in chunks. Without stray bytes, a parser given the stream in one
//     read must consume every complete frame.
#include "FuzzInput.h"
#include "ReceiveBuffer.h"

#include "vexa/core/ResponseCollector.h"
#include "vexa/inertial/RawBytePacketCollector.h"
#include "vexa/wireless/NodeDiscovery.h"
#include "vexa/wireless/WirelessFraming.h"
#include "vexa/wireless/WirelessPacketCollector.h"
#include "vexa/wireless/WirelessPacketRegistry.h"
#include "vexa/wireless/WirelessParser.h"
#include "vexa/wireless/commands/AutoBalance.h"
#include "vexa/wireless/commands/AutoCal.h"
#include "vexa/wireless/commands/BaseStation_Beacon.h"
#include "vexa/wireless/commands/BaseStation_Ping.h"
#include "vexa/wireless/commands/BaseStation_ReadEeprom.h"
#include "vexa/wireless/commands/GetDiagnosticInfo.h"
#include "vexa/wireless/commands/Poll.h"
#include "vexa/wireless/commands/ReadSingleSensor.h"

#include <cstring>
#include <exception>
#include <memory>

using namespace vexa;

namespace
{

std::size_t sink = 0; // keeps what is read from being optimised away

// A float from the wire can be anything, NaN included; casting it would itself be undefined.
std::size_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void readHealth(const StructuralHealth& health)
{
    sink += bitsOf(health.angle) + health.counter + bitsOf(health.damage);
    sink += health.rate.prettyStr().size() + health.histogram.binsStart().as_uint32() +
            health.histogram.binSize().as_uint32();
    for (const Bin& bin : health.histogram.bins())
        sink += bin.start().as_uint32() + bin.end().as_uint32() + bin.count().as_uint32();
}

void readSweep(const DataSweep& sweep)
{
    sink += sweep.tick() + sweep.nodeAddress() + sweep.samplingType() + sweep.frequency() + sweep.calApplied();
    sink += static_cast<std::size_t>(sweep.timestamp().nanoseconds() & 1) + sweep.sampleRate().prettyStr().size();
    for (const WirelessDataPoint& point : sweep.data())
    {
        sink += point.channelNumber() + point.channelName().size();
        try
        {
            if (point.storedAs() == valueType_StructuralHealth)
                readHealth(point.as_StructuralHealth());
            else if (point.storedAs() == valueType_RfSweep)
                for (const auto& [frequency, strength] : point.as_RfSweep())
                    sink += frequency + static_cast<std::size_t>(strength);
            else
                sink += point.as_string().size();
            for (const auto& [id, property] : point.channelProperties())
                sink += static_cast<std::size_t>(id) + property.as_string().size();
        }
        catch (const Error&)
        {
        }
    }
}

void readDiscovery(const NodeDiscovery& discovery)
{
    sink += discovery.nodeAddress() + discovery.model() + discovery.serialNumber() + discovery.eepromValues().size();
    sink += discovery.firmwareVersion().str().size() + discovery.zyntProtocolVersion().str().size();
}

// The base station's data thread: parser, collectors and the commands waiting for replies.
struct DataThread
{
    WirelessPacketCollector dataPackets;
    RawBytePacketCollector rawBytes;
    std::shared_ptr<ResponseCollector> responses = std::make_shared<ResponseCollector>();
    WirelessParser parser{dataPackets, responses, rawBytes};
    DataBuffer buffer{70000}; // a second- or third-framing frame of the longest payload fits
    std::vector<std::unique_ptr<ResponsePattern>> waiting;

    // Bits of `which` choose the commands that wait, in the order the base station could send them. Bit 6
    // adds every calibration and query command of a node, bit 7 those the location's high byte chooses; they
    // wait for the node the location's low byte names.
    void await(std::uint8_t which, std::uint16_t location)
    {
        const std::uint8_t nodeCommands = (which & 0x40) ? 0x7F : (which & 0x80) ? (location >> 8) : 0;
        std::weak_ptr<ResponseCollector> collector = responses;
        if (which & 0x01)
            waiting.push_back(std::make_unique<BaseStation_Ping::Response>(collector));
        if (which & 0x02)
            waiting.push_back(std::make_unique<BaseStation_ReadEeprom::Response>(collector));
        if (which & 0x04)
            waiting.push_back(std::make_unique<BaseStation_Ping_v2::Response>(collector));
        if (which & 0x08)
            waiting.push_back(std::make_unique<BaseStation_ReadEeprom_v2::Response>(collector, location));
        if (which & 0x10)
            waiting.push_back(std::make_unique<BaseStation_BeaconStatus::Response>(collector));
        if (which & 0x20)
            waiting.push_back(std::make_unique<BaseStation_SetBeacon_v2::Response>(collector, location));
        const std::uint32_t node = location & 0xFF;
        if (nodeCommands & 0x01)
            waiting.push_back(std::make_unique<AutoBalance_v2::Response>(collector, node, location >> 8, 50.0f));
        if (nodeCommands & 0x02)
            waiting.push_back(std::make_unique<AutoCal::NimboResponse>(collector, node));
        if (nodeCommands & 0x04)
            waiting.push_back(std::make_unique<AutoCal::Nimbo201Response>(collector, node));
        if (nodeCommands & 0x08)
            waiting.push_back(std::make_unique<AutoCal::ShuntCalResponse>(collector, node, location >> 8));
        if (nodeCommands & 0x10)
            waiting.push_back(std::make_unique<Poll::Response>(collector, node));
        if (nodeCommands & 0x20)
            waiting.push_back(std::make_unique<GetDiagnosticInfo::Response>(collector, node));
        if (nodeCommands & 0x40)
            waiting.push_back(std::make_unique<ReadSingleSensor::Response>(collector));
        for (const auto& pattern : waiting)
            pattern->activate();
    }

    void feed(std::span<const std::uint8_t> bytes, std::size_t chunk, std::int32_t frequency)
    {
        std::vector<RawBytePacket> runs;
        fuzz::feed(buffer, bytes, chunk,
                   [&]
                   {
                       try
                       {
                           parser.parse(buffer, frequency);
                       }
                       catch (const std::exception&)
                       {
                           // A pass may fail; the next read starts again at the last commit.
                       }
                       FUZZ_CHECK(buffer.readPosition() <= buffer.appendPosition());
                       const std::uint32_t dropped = buffer.compact();
                       if (dropped > 0)
                           responses->adjustMinBytePositions(dropped);
                       runs.clear();
                       rawBytes.getRawBytePackets(runs, 0);
                       for (const NodeDiscovery& discovery : dataPackets.getNodeDiscoveries())
                           readDiscovery(discovery);
                   });
    }
};

void rawStream(fuzz::FuzzInput& in)
{
    DataThread thread;
    const std::size_t chunk = 1 + in.word() % 1024;
    const std::int32_t frequency = 11 + in.byte() % 16;
    thread.await(in.byte(), in.word());
    thread.feed(in.rest(), chunk, frequency);
}

// What the program makes of one frame on its own: sweeps of a data packet, or a node's announcement.
void decodeAlone(const std::vector<std::uint8_t>& frame, WirelessParser& parser)
{
    DataBuffer buffer(frame);
    WirelessPacket packet;
    if (parser.parseAsPacket(buffer, packet, 15) != WirelessParser::parsePacketResult_completePacket)
        return;
    try
    {
        if (WirelessPacket::isDataPacket(packet.type()))
        {
            WirelessDataPacket decoded = WirelessPacketRegistry::decode(packet);
            std::vector<DataSweep> sweeps;
            while (decoded.takeNextSweep(sweeps))
            {
            }
            for (const DataSweep& sweep : sweeps)
                readSweep(sweep);
        }
        else if (WirelessPacket::isDiscoveryPacket(packet.type()))
            readDiscovery(NodeDiscovery(packet));
    }
    catch (const std::exception&)
    {
        // A payload its class refuses: the collector drops such a packet.
    }
}

void framedStream(fuzz::FuzzInput& in)
{
    DataThread thread;
    const std::size_t chunk = 1 + in.word() % 1024;
    WirelessPacketCollector scratchPackets;
    RawBytePacketCollector scratchBytes;
    WirelessParser alone(scratchPackets, std::weak_ptr<ResponseCollector>(), scratchBytes);

    std::vector<std::uint8_t> stream;
    bool onlyCompleteFrames = true;
    while (!in.empty())
    {
        const std::uint8_t kind = in.byte();
        const auto version = static_cast<WirelessPacket::AsppVersion>(kind % 3);
        const DeliveryStopFlags flags = DeliveryStopFlags::fromByte(in.byte());
        const std::uint8_t type = in.byte();
        // Few node addresses: the process-wide record of nodes heard from keeps every one.
        const std::uint32_t node = in.byte();
        const std::size_t length = version == WirelessPacket::aspp_v1 ? in.byte() : in.word() % 512;
        ByteStream payload(in.bytes(length));
        const std::uint8_t nodeRssi = in.byte();
        const std::uint8_t baseRssi = in.byte();
        std::vector<std::uint8_t> frame =
            WirelessFraming::buildFrame(version, flags, type, node, payload, nodeRssi, baseRssi).data();
        if (version == WirelessPacket::aspp_v1)
            frame.insert(frame.end() - 2, {nodeRssi, baseRssi}); // received frames carry them, unchecked
        decodeAlone(frame, alone);
        DataBuffer check(frame);
        WirelessPacket packet;
        onlyCompleteFrames = onlyCompleteFrames &&
                             alone.parseAsPacket(check, packet, 15) != WirelessParser::parsePacketResult_invalidPacket;
        stream.insert(stream.end(), frame.begin(), frame.end());
        if (kind & 0x80)
        {
            const auto stray = in.take(kind >> 4 & 0x07);
            stream.insert(stream.end(), stray.begin(), stray.end());
            onlyCompleteFrames = false;
        }
    }
    thread.feed(stream, chunk, 15);
    if (onlyCompleteFrames && stream.size() <= thread.buffer.capacity())
    {
        DataThread whole;
        whole.feed(stream, stream.size(), 15);
        FUZZ_CHECK(!whole.buffer.moreToRead());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    if (in.byte() % 2 == 0)
        rawStream(in);
    else
        framedStream(in);
    return 0;
}
