// The inertial device's bytes: the GYX parser on its data thread, the data packet decoding with every
// field decoder, and the reply matching of a waiting command. The first byte picks the mode:
//  0  raw bytes in chunks, as a serial line or a socket hands them over;
//  1  packets framed here (the input gives set, fields and stray bytes; the checksum is made here, so
//     the fuzzer reaches the decoders at once), then fed in chunks like mode 0; fed in one read, each
//     data packet must come out of the collector (in chunks, a packet cut by a read may hide in its
//     bytes a packet that the look-ahead takes);
//  2  one field straight to its decoder (a registered id, or any id).
// Every point that comes out is read in every way a consumer reads it.
#include "FuzzInput.h"
#include "ReceiveBuffer.h"

#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"
#include "vexa/core/GenericGyxCommand.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/inertial/GyxDataPacket.h"
#include "vexa/inertial/GyxFieldParser.h"
#include "vexa/inertial/GyxPacketCollector.h"
#include "vexa/inertial/GyxParser.h"
#include "vexa/inertial/RawBytePacketCollector.h"

#include <memory>
#include <stdexcept>

using namespace vexa;

namespace
{

std::size_t sink = 0; // keeps what is read from being optimised away

void readPoints(const GyxDataPoints& points)
{
    for (const GyxDataPointRef point : points)
    {
        sink += point.channelName(true).size() + point.channelName(false).size();
        sink += static_cast<std::size_t>(point.field()) + static_cast<std::size_t>(point.qualifier());
        sink += point.valid() + point.hasValidFlag() + point.identifiers().size();
        const GyxDataPoint whole = point.point();
        try
        {
            sink += whole.as_string().size();
            sink += static_cast<std::size_t>(point.as_double() != 0);
        }
        catch (const Error&)
        {
            // A value that has no such form says so; that is all.
        }
    }
}

void readPacket(const GyxDataPacket& packet)
{
    readPoints(packet.points());
    for (std::size_t i = 0; i < packet.fieldCount(); ++i)
        sink += packet.field(i).size;
    sink += packet.fields().size() + packet.payload().size() + packet.eventSourceOrNone();
    if (packet.hasUtcTime())
        sink += packet.utcTimeFlags() + packet.utcTimeValid() + (packet.utcTimeNs() & 1);
}

// The data thread's side of one connection, fed in chunks.
struct DataThread
{
    GyxPacketCollector dataPackets;
    RawBytePacketCollector rawBytes;
    std::shared_ptr<ResponseCollector> responses = std::make_shared<ResponseCollector>();
    GyxParser parser{dataPackets, responses, rawBytes};
    DataBuffer buffer;
    std::size_t stored = 0;
    std::size_t drained = 0;

    explicit DataThread(std::uint32_t capacity = 4096) : buffer(capacity)
    {
        dataPackets.setCallback([this](GyxDataPacket&) { ++stored; });
    }

    void feed(std::span<const std::uint8_t> bytes, std::size_t chunk)
    {
        std::vector<RawBytePacket> runs;
        std::vector<GyxDataPacket> packets;
        fuzz::feed(buffer, bytes, chunk,
                   [&]
                   {
                       parser.parse(buffer);
                       FUZZ_CHECK(buffer.readPosition() <= buffer.appendPosition());
                       const std::uint32_t consumed = buffer.readPosition();
                       buffer.compact();
                       if (consumed > 0)
                           responses->adjustMinBytePositions(consumed);
                       runs.clear();
                       rawBytes.getRawBytePackets(runs, 0);
                       // Only when something is there: an empty drain waits for the next packet.
                       if (stored > drained)
                       {
                           packets.clear();
                           dataPackets.getDataPackets(packets);
                           drained += packets.size();
                           for (const GyxDataPacket& packet : packets)
                               readPacket(packet);
                       }
                   });
    }
};

// A command waiting for its reply while the bytes arrive: ACK/NACK and a data field of its set.
std::unique_ptr<GenericGyxCommand::Response> waitingCommand(fuzz::FuzzInput& in,
                                                            const std::shared_ptr<ResponseCollector>& responses)
{
    const std::uint16_t command = in.word();
    const std::uint8_t reply = in.byte();
    auto pattern = std::make_unique<GenericGyxCommand::Response>(command, true, in.flag(), "fuzz", reply, responses);
    pattern->activate();
    return pattern;
}

void rawStream(fuzz::FuzzInput& in)
{
    DataThread thread;
    const std::size_t chunk = 1 + in.byte();
    const auto command = waitingCommand(in, thread.responses);
    thread.feed(in.rest(), chunk);
    sink += command->fullyMatched();
}

// Packets in frames of their own: set, field count, then per field its descriptor and data; a stray
// byte run may follow a packet.
void framedStream(fuzz::FuzzInput& in)
{
    DataThread thread;
    const std::size_t chunk = 1 + in.byte();
    const auto command = waitingCommand(in, thread.responses);
    std::vector<std::uint8_t> stream;
    std::size_t dataPackets = 0;
    bool strayBytes = false;
    while (!in.empty())
    {
        const std::uint8_t set = in.byte();
        std::vector<std::uint8_t> payload;
        for (int fields = in.byte() % 8; fields > 0 && !in.empty(); --fields)
        {
            const std::uint8_t length = in.byte();
            const std::uint8_t descriptor = in.byte();
            const auto data = in.take(length);
            if (payload.size() + data.size() + 2 > 255)
                break;
            payload.push_back(static_cast<std::uint8_t>(data.size() + 2));
            payload.push_back(descriptor);
            payload.insert(payload.end(), data.begin(), data.end());
        }
        if (payload.empty())
            continue;
        std::vector<std::uint8_t> frame{0x75, 0x65, set, static_cast<std::uint8_t>(payload.size())};
        frame.insert(frame.end(), payload.begin(), payload.end());
        std::uint8_t sum1 = 0;
        std::uint8_t sum2 = 0;
        for (std::uint8_t b : frame)
        {
            sum1 = static_cast<std::uint8_t>(sum1 + b);
            sum2 = static_cast<std::uint8_t>(sum2 + sum1);
        }
        frame.push_back(sum1);
        frame.push_back(sum2);
        stream.insert(stream.end(), frame.begin(), frame.end());
        dataPackets += isGyxDataDescriptorSet(set);
        if (const std::uint8_t stray = in.byte(); stray & 0x80)
        {
            const auto bytes = in.take(stray & 0x0F);
            stream.insert(stream.end(), bytes.begin(), bytes.end());
            strayBytes = true;
        }
    }
    thread.feed(stream, chunk);
    sink += command->fullyMatched();
    // Without stray bytes before a packet's end, every data packet is decoded and handed on.
    if (!strayBytes)
    {
        DataThread whole(static_cast<std::uint32_t>(stream.size() + 1));
        whole.feed(stream, stream.size());
        FUZZ_CHECK(whole.drained == dataPackets);
    }
}

void singleField(fuzz::FuzzInput& in)
{
    std::uint16_t id = in.word();
    if (in.flag())
    {
        // A registered id, so that every decoder is reached whatever the fuzzer has learned so far.
        const GyxFieldParserMap& parsers = GyxFieldParser::getParserMap();
        std::size_t skip = id % std::max<std::size_t>(parsers.size(), 1);
        for (auto it = parsers.begin(); it != parsers.end(); ++it)
            if (skip-- == 0)
            {
                id = it->first;
                break;
            }
    }
    const auto data = in.rest();
    GyxDataPoints points;
    try
    {
        GyxFieldParser::parseField(GyxFieldView(id, data.data(), data.size()), points);
    }
    catch (const std::out_of_range&)
    {
        // A field too short for its layout: nothing may have been appended.
        FUZZ_CHECK(points.empty());
        return;
    }
    readPoints(points);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    switch (in.byte() % 3)
    {
    case 0:
        rawStream(in);
        break;
    case 1:
        framedStream(in);
        break;
    default:
        singleField(in);
        break;
    }
    return 0;
}
