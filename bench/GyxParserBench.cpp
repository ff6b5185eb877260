// GYX parser throughput over a stream of typical data packets (mixed sizes, a few percent noise),
// beside a plain pass that only sums the same bytes with the Fletcher checksum. The ratio of the two
// shows how close framing and routing come to the cost of reading the bytes once.
#include "vexa/core/ByteStream.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxParser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

using namespace vexa;

namespace
{

// About 1 MB: sensor packets (2-4 fields of 12 bytes and a time field), filter packets (up to 8
// fields), GNSS packets (one large field), with stray bytes between some of them (about 3 %).
const Bytes& dataStream()
{
    static const Bytes stream = []
    {
        std::mt19937 random(7);
        Bytes out;
        auto addPacket = [&](uint8_t set, int fields, int fieldBytes)
        {
            std::vector<GyxDataField> list;
            for (int f = 0; f < fields; ++f)
            {
                Bytes data(static_cast<std::size_t>(fieldBytes));
                for (uint8_t& b : data)
                    b = static_cast<uint8_t>(random());
                list.emplace_back(static_cast<uint16_t>((set << 8) | (f + 1)), ByteStream(data));
            }
            const Bytes packet = GyxPacketBuilder::buildPacket(set, list).data();
            out.insert(out.end(), packet.begin(), packet.end());
        };
        while (out.size() < 1'000'000)
        {
            switch (random() % 4)
            {
            case 0:
            case 1:
                addPacket(0x80, 2 + static_cast<int>(random() % 3), 12);
                break;
            case 2:
                addPacket(0x82, 4 + static_cast<int>(random() % 5), 14);
                break;
            default:
                addPacket(0x81, 1, 40 + static_cast<int>(random() % 120));
                break;
            }
            if (random() % 10 == 0)
                for (int i = 0, n = 1 + static_cast<int>(random() % 8); i < n; ++i)
                    out.push_back(static_cast<uint8_t>(random() % 0x70)); // never a sync byte
        }
        return out;
    }();
    return stream;
}

constexpr std::size_t readSize = 4096; // what one read of the data thread typically hands over

void BM_GyxParse(benchmark::State& state)
{
    const Bytes& stream = dataStream();
    GyxPacketCollector dataPackets;
    RawBytePacketCollector rawBytes;
    auto responses = std::make_shared<ResponseCollector>();
    GyxParser parser(dataPackets, responses, rawBytes);
    DataBuffer buffer(1'024'000);
    std::vector<GyxDataPacket> packets;
    std::vector<RawBytePacket> runs;

    for (auto _ : state)
    {
        for (std::size_t at = 0; at < stream.size(); at += readSize)
        {
            const std::size_t count = std::min(readSize, stream.size() - at);
            BufferWriter writer = buffer.getBufferWriter();
            std::memcpy(writer.buffer(), stream.data() + at, count);
            writer.commit(static_cast<uint32_t>(count));
            parser.parse(buffer);
            buffer.compact();
        }
        state.PauseTiming();
        packets.clear();
        runs.clear();
        dataPackets.getDataPackets(packets);
        rawBytes.getRawBytePackets(runs, 0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.counters["packets"] = static_cast<double>(packets.size());
}
BENCHMARK(BM_GyxParse)->Unit(benchmark::kMillisecond);

// Framing alone: every packet found and checked, nothing decoded or recorded.
void BM_GyxFramingOnly(benchmark::State& state)
{
    const Bytes& stream = dataStream();
    for (auto _ : state)
    {
        DataBuffer buffer(stream);
        GyxPacket packet;
        std::size_t found = 0;
        while (buffer.moreToRead())
        {
            if (GyxParser::parseAsPacket(buffer, packet) == GyxParseResult::OK)
                ++found;
            else
                buffer.setReadPosition(buffer.readPosition() + 1);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_GyxFramingOnly)->Unit(benchmark::kMillisecond);

void BM_FletcherPlainPass(benchmark::State& state)
{
    const ByteStream stream(dataStream());
    for (auto _ : state)
        benchmark::DoNotOptimize(stream.fletcherChecksum(stream.size() - 1));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_FletcherPlainPass)->Unit(benchmark::kMillisecond);

} // namespace
