// The inertial data road over a typical mixed stream (sensor packets at the highest rate, filter packets
// at half of it, GNSS navigation, satellite and system packets now and then, a few percent stray bytes),
// measured against a plain Fletcher pass over the same bytes in the same run:
//  - BM_GyxParse: bytes -> framed, checked, decoded data packets in the collector (raw byte runs recorded
//    too, as the data thread does); the consumer's drain is left out;
//  - BM_GyxNamedPoints: the same, then every point drained with its channel name and its value in its
//    type (numbers read as numbers, the others as Values); the consumer counts;
//  - BM_GyxFramingOnly: framing alone.
// Counters: "vs_fletcher" is the road's throughput over the plain pass's, from the summed times;
// "vs_fletcher_best" the same from the best time of each 4 KB read over all iterations (on a busy
// machine the sums carry descheduled time, the per-read bests rarely do); "allocs_per_packet" counts
// every heap allocation of the measured part over the packets made. The debug view's drain of the raw
// byte runs is never measured.
#include "vexa/core/ByteStream.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <random>

namespace
{

// Counts every heap allocation of the program; the benchmarks read it around their timed parts.
std::size_t allocations = 0;

} // namespace

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// The compiler cannot see that every new above comes from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
#pragma GCC diagnostic pop

using namespace vexa;

namespace
{

class StreamWriter
{
public:
    explicit StreamWriter(Bytes& out) : m_out(out) {}

    void packet(uint8_t set, const std::vector<std::pair<uint8_t, ByteStream>>& fields)
    {
        std::vector<GyxDataField> list;
        for (const auto& [descriptor, data] : fields)
            list.emplace_back(static_cast<uint16_t>((set << 8) | descriptor), data);
        const Bytes packet = GyxPacketBuilder::buildPacket(set, list).data();
        m_out.insert(m_out.end(), packet.begin(), packet.end());
    }

private:
    Bytes& m_out;
};

ByteStream floats(std::mt19937& random, int count, uint16_t flags, bool withFlags = true)
{
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    ByteStream out;
    for (int i = 0; i < count; ++i)
        out.append_float(value(random));
    if (withFlags)
        out.append_uint16(flags);
    return out;
}

ByteStream doubles(std::mt19937& random, int count, uint16_t flags)
{
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    ByteStream out;
    for (int i = 0; i < count; ++i)
        out.append_double(value(random));
    out.append_uint16(flags);
    return out;
}

ByteStream gpsTime(double timeOfWeek, uint16_t flags)
{
    ByteStream out;
    out.append_double(timeOfWeek);
    out.append_uint16(2300);
    out.append_uint16(flags);
    return out;
}

// About 1 MB of packets as a device with sensor, filter and GNSS output sends them.
const Bytes& typicalStream()
{
    static const Bytes stream = []
    {
        std::mt19937 random(7);
        Bytes out;
        StreamWriter writer(out);
        double timeOfWeek = 300000.0;
        std::uniform_real_distribution<double> pick(0.0, 1.0);
        while (out.size() < 1'000'000)
        {
            timeOfWeek += 0.01;
            const double kind = pick(random);
            if (kind < 0.60) // sensor: scaled accelerometer, gyroscope, magnetometer and the GPS timestamp
                writer.packet(0x80, {{0x04, floats(random, 3, 0, false)},
                                     {0x05, floats(random, 3, 0, false)},
                                     {0x06, floats(random, 3, 0, false)},
                                     {0xD3, gpsTime(timeOfWeek, 0x0003)}});
            else if (kind < 0.90) // filter: status, GPS time, position, velocity, attitude
                writer.packet(0x82, {{0x10, ByteStream(Bytes{0x00, 0x02, 0x00, 0x02, 0x00, 0x00})},
                                     {0x11, gpsTime(timeOfWeek, 0x0001)},
                                     {0x01, doubles(random, 3, 0x0001)},
                                     {0x02, floats(random, 3, 0x0001)},
                                     {0x05, floats(random, 3, 0x0001)},
                                     {0x03, floats(random, 4, 0x0001)}});
            else if (kind < 0.96) // GNSS navigation
            {
                ByteStream utc;
                utc.appendBytes(Bytes{0x07, 0xE8, 3, 14, 12, 30, 15});
                utc.append_uint32(250);
                utc.append_uint16(0x0007);
                ByteStream fix(Bytes{0x03, 0x0C, 0x00, 0x00, 0x00, 0x07});
                ByteStream llh = doubles(random, 4, 0x001F);
                llh.data().resize(llh.size() - 2);
                llh.appendBytes(floats(random, 2, 0x001F));
                writer.packet(0x81, {{0x03, llh},
                                     {0x05, floats(random, 8, 0x003F)},
                                     {0x08, utc},
                                     {0x09, gpsTime(timeOfWeek, 0x0003)},
                                     {0x0B, fix},
                                     {0x07, floats(random, 7, 0x007F)}});
            }
            else if (kind < 0.98) // satellites in view
            {
                std::vector<std::pair<uint8_t, ByteStream>> fields{{0x09, gpsTime(timeOfWeek, 0x0003)}};
                for (uint8_t satellite = 1; satellite <= 12; ++satellite)
                {
                    ByteStream info(Bytes{satellite, static_cast<uint8_t>(satellite * 3)});
                    for (uint16_t word :
                         {uint16_t(40), uint16_t(120), uint16_t(45), uint16_t(0x0001), uint16_t(0x003F)})
                        info.append_uint16(word);
                    fields.emplace_back(0x0C, info);
                }
                writer.packet(0x81, fields);
            }
            else // system: built-in test, time sync, GPIO
                writer.packet(0xA0, {{0x01, ByteStream(Bytes(16, 0))},
                                     {0x02, ByteStream(Bytes{1, 3})},
                                     {0x03, ByteStream(Bytes{0x05})}});
            if (random() % 10 == 0)
                for (int i = 0, n = 1 + static_cast<int>(random() % 8); i < n; ++i)
                    out.push_back(static_cast<uint8_t>(random() % 0x70)); // never a sync byte
        }
        return out;
    }();
    return stream;
}

constexpr std::size_t readSize = 4096; // what one read of the data thread typically hands over

using Clock = std::chrono::steady_clock;

bool isNumber(ValueType type)
{
    return type <= valueType_bool || type == valueType_int8 || type == valueType_uint64;
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The plain pass: the Fletcher checksum over the same bytes.
double timeFletcher(const ByteStream& bytes)
{
    const auto start = Clock::now();
    benchmark::DoNotOptimize(bytes.fletcherChecksum(bytes.size() - 1));
    return seconds(Clock::now() - start);
}

// The stream in read-sized pieces, for the plain pass piece by piece.
std::vector<ByteStream> readPieces(const Bytes& stream)
{
    std::vector<ByteStream> pieces;
    for (std::size_t at = 0; at < stream.size(); at += readSize)
        pieces.emplace_back(
            Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                  stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + readSize, stream.size()))));
    return pieces;
}

// Times of each read over all iterations: the sum, and the best of each read. On a busy machine the
// sums carry the time the benchmark was descheduled; the per-read bests (some 10 us each) rarely do.
struct ReadTimes
{
    std::vector<double> best;
    double total = 0;

    void add(std::size_t read, double took)
    {
        if (best.size() <= read)
            best.resize(read + 1, 1e9);
        best[read] = std::min(best[read], took);
        total += took;
    }
    double bestSum() const { return std::accumulate(best.begin(), best.end(), 0.0); }
};

// The data thread's side: the bytes arrive in reads, are parsed, and the buffer is compacted. After each
// read the consumer (a device's collect-data thread) takes what arrived, and the debug view drains the
// raw byte runs. The time and allocations of each read count, the consumer's when asked, the debug
// view's never.
struct DataThread
{
    GyxPacketCollector dataPackets;
    RawBytePacketCollector rawBytes;
    std::shared_ptr<ResponseCollector> responses = std::make_shared<ResponseCollector>();
    GyxParser parser{dataPackets, responses, rawBytes};
    DataBuffer buffer{1'024'000};
    std::vector<RawBytePacket> runs;

    template <typename Consumer>
    std::size_t feed(const Bytes& stream, Consumer consume, bool countConsumer, ReadTimes& times)
    {
        std::size_t counted = 0;
        for (std::size_t at = 0, read = 0; at < stream.size(); at += readSize, ++read)
        {
            const std::size_t before = allocations;
            const auto start = Clock::now();
            const std::size_t count = std::min(readSize, stream.size() - at);
            BufferWriter writer = buffer.getBufferWriter();
            std::memcpy(writer.buffer(), stream.data() + at, count);
            writer.commit(static_cast<uint32_t>(count));
            parser.parse(buffer);
            buffer.compact();
            const auto parsed = Clock::now();
            const std::size_t parsedAllocations = allocations;
            consume();
            const auto consumed = Clock::now();
            times.add(read, seconds((countConsumer ? consumed : parsed) - start));
            counted += (countConsumer ? allocations : parsedAllocations) - before;
            runs.clear();
            rawBytes.getRawBytePackets(runs, 0);
        }
        return counted;
    }
};

struct Totals
{
    ReadTimes road;
    ReadTimes plain;
    std::size_t allocations = 0;
    std::size_t packets = 0;
    std::size_t points = 0;

    void report(benchmark::State& state, std::size_t bytes) const
    {
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
        state.counters["vs_fletcher"] = plain.total / road.total;
        state.counters["vs_fletcher_best"] = plain.bestSum() / road.bestSum();
        state.counters["fletcher_GBps"] = static_cast<double>(state.iterations() * bytes) / plain.total / 1e9;
        if (packets > 0)
        {
            state.counters["packets"] = static_cast<double>(packets) / static_cast<double>(state.iterations());
            state.counters["allocs_per_packet"] = static_cast<double>(this->allocations) / static_cast<double>(packets);
        }
        if (points > 0)
            state.counters["points"] = static_cast<double>(points) / static_cast<double>(state.iterations());
    }
};

// Runs the road once per iteration: the plain pass, then the stream through the data thread with the
// given consumer, counted when `countConsumer` is set.
template <typename Consumer>
void runRoad(benchmark::State& state, DataThread& thread, Consumer consume, bool countConsumer, Totals& totals)
{
    const Bytes& stream = typicalStream();
    const std::vector<ByteStream> pieces = readPieces(stream);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < pieces.size(); ++i)
            totals.plain.add(i, timeFletcher(pieces[i]));
        const double before = totals.road.total;
        totals.allocations += thread.feed(stream, consume, countConsumer, totals.road);
        state.SetIterationTime(totals.road.total - before);
    }
    totals.report(state, stream.size());
}

void BM_GyxParse(benchmark::State& state)
{
    DataThread thread;
    std::vector<GyxDataPacket> packets;
    Totals totals;
    // The consumer only drains, into a list it keeps; it is left out of the measure.
    runRoad(
        state, thread,
        [&]
        {
            packets.clear();
            thread.dataPackets.getDataPackets(packets);
            totals.packets += packets.size();
        },
        false, totals);
}
BENCHMARK(BM_GyxParse)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GyxNamedPoints(benchmark::State& state)
{
    DataThread thread;
    std::vector<GyxDataPacket> packets;
    Totals totals;
    std::size_t checksum = 0;
    // The consumer takes every point with its channel name and typed value; it counts.
    runRoad(
        state, thread,
        [&]
        {
            packets.clear();
            thread.dataPackets.getDataPackets(packets);
            totals.packets += packets.size();
            for (const GyxDataPacket& packet : packets)
                for (const GyxDataPointRef point : packet.points())
                {
                    const std::string& name = point.channelName(true);
                    const ValueType type = point.storedAs();
                    // Numbers are read as numbers; vectors, matrices, timestamps and bytes as Values.
                    const double number =
                        isNumber(type) ? point.as_double() : static_cast<double>(point.value().storedAs());
                    checksum += name.size() + static_cast<std::size_t>(number) + point.valid();
                    ++totals.points;
                }
        },
        true, totals);
    benchmark::DoNotOptimize(checksum);
}
BENCHMARK(BM_GyxNamedPoints)->UseManualTime()->Unit(benchmark::kMillisecond);

// Framing alone: every packet found and checked, nothing decoded or recorded.
void BM_GyxFramingOnly(benchmark::State& state)
{
    const Bytes& stream = typicalStream();
    const std::vector<ByteStream> pieces = readPieces(stream);
    Totals totals;
    std::vector<DataBuffer> buffers;
    for (const ByteStream& piece : pieces)
        buffers.emplace_back(piece);
    GyxPacket packet;
    for (auto _ : state)
    {
        const double before = totals.road.total;
        for (std::size_t i = 0; i < pieces.size(); ++i)
        {
            totals.plain.add(i, timeFletcher(pieces[i]));
            DataBuffer& buffer = buffers[i];
            buffer.setReadPosition(0);
            const auto start = Clock::now();
            std::size_t found = 0;
            while (buffer.moreToRead())
            {
                if (GyxParser::parseAsPacket(buffer, packet) == GyxParseResult::OK)
                    ++found;
                else
                    buffer.setReadPosition(buffer.readPosition() + 1);
            }
            benchmark::DoNotOptimize(found);
            totals.road.add(i, seconds(Clock::now() - start));
        }
        state.SetIterationTime(totals.road.total - before);
    }
    totals.report(state, stream.size());
}
BENCHMARK(BM_GyxFramingOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FletcherPlainPass(benchmark::State& state)
{
    const ByteStream stream(typicalStream());
    for (auto _ : state)
        benchmark::DoNotOptimize(stream.fletcherChecksum(stream.size() - 1));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_FletcherPlainPass)->Unit(benchmark::kMillisecond);

} // namespace
