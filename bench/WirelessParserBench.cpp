// Frames per second through the wireless parser and packet collector, for a base station's stream of
// mixed framings: low-duty-cycle and synchronised data from several nodes in the first and second
// framings, third-framing replies, node discoveries and a few percent of stray bytes, handed over in
// the chunks a connection reads. The baseline, measured in the same run, frames the same stream
// without routing or decoding; the full path reports its speed as a ratio of it ("ofFramingOnly").
#include "vexa/core/DataBuffer.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/WirelessFraming.h"
#include "vexa/wireless/WirelessParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

using namespace vexa;

namespace
{

struct Stream
{
    Bytes bytes;
    std::size_t frames = 0;
};

// A received first-framing frame: the command form with the two signal bytes before its checksum.
Bytes receivedFirstFraming(const DeliveryStopFlags& flags, uint8_t type, uint32_t node, const ByteStream& payload)
{
    Bytes frame = WirelessFraming::buildFrame(WirelessPacket::aspp_v1, flags, type, node, payload).data();
    frame.insert(frame.end() - 2, {0xD8, 0xC9});
    return frame;
}

const Stream& mixedStream()
{
    static const Stream stream = []
    {
        std::mt19937 random(11);
        Stream out;
        const DeliveryStopFlags toComputer{true, false, false, false};
        const uint32_t now = static_cast<uint32_t>(Utils::getCurrentSystemTime() / 1'000'000'000ull);
        uint16_t ticks[8] = {};
        auto add = [&](const Bytes& frame)
        {
            out.bytes.insert(out.bytes.end(), frame.begin(), frame.end());
            ++out.frames;
        };
        while (out.bytes.size() < 1'000'000)
        {
            const uint32_t node = 100 + random() % 8;
            uint16_t& tick = ticks[node - 100];
            const auto version = random() % 2 ? WirelessPacket::aspp_v1 : WirelessPacket::aspp_v2;
            ByteStream payload;
            const int kind = static_cast<int>(random() % 20);
            if (kind < 10)
            {
                // Low-duty-cycle, one to four 16-bit channels.
                const uint8_t channels = static_cast<uint8_t>(1 + random() % 4);
                payload.append_uint8(0x02);
                payload.append_uint8(static_cast<uint8_t>((1u << channels) - 1));
                payload.append_uint8(107);
                payload.append_uint8(3);
                payload.append_uint16(tick++);
                for (uint8_t c = 0; c < channels; ++c)
                    payload.append_uint16(static_cast<uint16_t>(random()));
                add(version == WirelessPacket::aspp_v1
                        ? receivedFirstFraming(toComputer, 0x04, node, payload)
                        : WirelessFraming::buildFrame(version, toComputer, 0x04, node, payload).data());
            }
            else if (kind < 17)
            {
                // Synchronised, eight sweeps of three float channels.
                payload.append_uint8(0);
                payload.append_uint8(0x07);
                payload.append_uint8(104);
                payload.append_uint8(2);
                payload.append_uint16(tick);
                payload.append_uint32(now);
                payload.append_uint32(static_cast<uint32_t>(random() % 1'000'000'000));
                for (int value = 0; value < 24; ++value)
                    payload.append_float(static_cast<float>(random() % 1000) / 10.0f);
                tick = static_cast<uint16_t>(tick + 8);
                add(version == WirelessPacket::aspp_v1
                        ? receivedFirstFraming(toComputer, 0x0A, node, payload)
                        : WirelessFraming::buildFrame(version, toComputer, 0x0A, node, payload).data());
            }
            else if (kind < 19)
            {
                payload.append_uint16(0x0001);
                add(WirelessFraming::buildFrame(WirelessPacket::aspp_v3, toComputer, 0x31, 0x1234, payload).data());
            }
            else
            {
                payload.append_uint8(15);
                payload.append_uint16(1201);
                add(receivedFirstFraming(DeliveryStopFlags{true, true, true, true}, 0x00, node, payload));
            }
            if (random() % 30 == 0)
                for (int i = 0, n = 1 + static_cast<int>(random() % 6); i < n; ++i)
                    out.bytes.push_back(static_cast<uint8_t>(random() % 0xA0)); // never a start byte
        }
        return out;
    }();
    return stream;
}

constexpr std::size_t readSize = 4096; // what one read of the data thread typically hands over

// Frames the stream once; returns the seconds it took.
double framingOnly(const Stream& stream)
{
    WirelessPacketCollector collector;
    RawBytePacketCollector raw;
    WirelessParser parser(collector, std::weak_ptr<ResponseCollector>(), raw);
    DataBuffer buffer(stream.bytes);
    WirelessPacket packet;
    std::size_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    while (buffer.moreToRead())
    {
        const uint32_t at = buffer.readPosition();
        if (parser.parseAsPacket(buffer, packet, 15) == WirelessParser::parsePacketResult_completePacket)
            ++found;
        else
            buffer.setReadPosition(at + 1);
    }
    benchmark::DoNotOptimize(found);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WirelessFramingOnly(benchmark::State& state)
{
    const Stream& stream = mixedStream();
    double seconds = 0;
    for (auto _ : state)
        seconds += framingOnly(stream);
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(stream.frames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.bytes.size()));
    benchmark::DoNotOptimize(seconds);
}
BENCHMARK(BM_WirelessFramingOnly)->Unit(benchmark::kMillisecond);

// Parse in read-sized chunks, route, decode into sweeps and drain them, as a base station does.
void BM_WirelessParseAndCollect(benchmark::State& state)
{
    const Stream& stream = mixedStream();
    double baseline = 0;
    for (int i = 0; i < 3; ++i)
        baseline += framingOnly(stream) / 3;

    std::size_t sweeps = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        sweeps = 0;
        const auto start = std::chrono::steady_clock::now();
        WirelessPacketCollector collector;
        RawBytePacketCollector raw;
        auto responses = std::make_shared<ResponseCollector>();
        WirelessParser parser(collector, responses, raw);
        DataBuffer buffer(1'024'000);
        std::vector<DataSweep> out;
        for (std::size_t at = 0; at < stream.bytes.size(); at += readSize)
        {
            const std::size_t count = std::min(readSize, stream.bytes.size() - at);
            BufferWriter writer = buffer.getBufferWriter();
            std::memcpy(writer.buffer(), stream.bytes.data() + at, count);
            writer.commit(static_cast<uint32_t>(count));
            parser.parse(buffer, 15);
            buffer.compact();
            if (at % (4 * readSize) == 0)
            {
                // The collect thread drains as it goes and passes the sweeps on.
                collector.getDataSweeps(out);
                sweeps += out.size();
                out.clear();
            }
        }
        collector.getDataSweeps(out);
        sweeps += out.size();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perIteration = seconds / static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(stream.frames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sweeps"] = static_cast<double>(sweeps);
    state.counters["ofFramingOnly"] = baseline / perIteration;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.bytes.size()));
}
BENCHMARK(BM_WirelessParseAndCollect)->Unit(benchmark::kMillisecond);

} // namespace
