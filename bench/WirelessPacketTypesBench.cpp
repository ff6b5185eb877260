// Packets per second through the wireless parser and packet collector for each report and special-sensor
// packet type, in each framing that has it: read-sized chunks through parse and collect, sweeps drained,
// as in WirelessParserBench. Each stream's packets carry about as many values as the synchronised
// packets of that benchmark (24) where the type can hold that many. The baseline, measured in the same
// run, is a stream of as many synchronised-sampling packets (type 0x0A, eight sweeps of three floats);
// each type reports its speed as a ratio of it ("ofSyncSampling").
#include "vexa/core/DataBuffer.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/WirelessFraming.h"
#include "vexa/wireless/WirelessParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

using namespace vexa;

namespace
{

// Spread over eight nodes, this makes 500 packets for each.
constexpr std::size_t packetsPerStream = 4000;
// Not a multiple of the packet sizes, so packets are cut at the end of a read and completed by the
// next one.
constexpr std::size_t readSize = 4096;
constexpr uint32_t nodes = 8;

using PayloadOf = std::function<ByteStream(uint16_t tick)>;

// Read once and then fixed, so every payload that carries a time has the same second, whichever
// stream it is in.
uint32_t nowSeconds()
{
    static const uint32_t now = static_cast<uint32_t>(Utils::getCurrentSystemTime() / 1'000'000'000ull);
    return now;
}

// Frames one payload per packet and joins the frames into one run of bytes. Packets go round the
// nodes 100 to 107, and the tick rises by 8 per round: packets 0 to 7 have tick 0, packet 8 has
// tick 8 and the last one 3992, so the 16-bit tick does not wrap. Eight is the number of sweeps in
// a baseline packet.
Bytes buildStream(WirelessPacket::AsppVersion version, uint8_t type, const PayloadOf& payloadOf)
{
    Bytes bytes;
    const DeliveryStopFlags toComputer{true, false, false, false};
    for (std::size_t i = 0; i < packetsPerStream; ++i)
    {
        const uint32_t node = 100 + static_cast<uint32_t>(i % nodes);
        const uint16_t tick = static_cast<uint16_t>(i / nodes * 8);
        Bytes frame = WirelessFraming::buildFrame(version, toComputer, type, node, payloadOf(tick)).data();
        // Inserted ahead of the frame's last two bytes and only after buildFrame has finished, so
        // nothing that buildFrame works out over the frame takes them into account.
        if (version == WirelessPacket::aspp_v1)
            frame.insert(frame.end() - 2, {0xD8, 0xC9}); // received first-framing frames carry signal bytes
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

// Parses, collects and drains the stream once; the seconds it took and the sweeps it gave.
std::pair<double, std::size_t> run(const Bytes& stream)
{
    // The clock covers the making of the collector, parser and buffer as well. Each run starts
    // with new ones, so no state passes from one stream to the next, and baseline and type bear
    // the same cost.
    std::size_t sweeps = 0;
    const auto start = std::chrono::steady_clock::now();
    WirelessPacketCollector collector;
    RawBytePacketCollector raw;
    auto responses = std::make_shared<ResponseCollector>();
    WirelessParser parser(collector, responses, raw);
    // Lives across all reads, because the first part of a packet may arrive in one read and the
    // rest in the next.
    DataBuffer buffer(1'024'000);
    std::vector<DataSweep> out;
    for (std::size_t at = 0; at < stream.size(); at += readSize)
    {
        const std::size_t count = std::min(readSize, stream.size() - at);
        // The order matters: the bytes are copied in, commit says how many are valid (the last
        // read is usually shorter than 4096), parse works on them, and compact then tidies the
        // buffer for the next read.
        BufferWriter writer = buffer.getBufferWriter();
        std::memcpy(writer.buffer(), stream.data() + at, count);
        writer.commit(static_cast<uint32_t>(count));
        parser.parse(buffer, 15);
        buffer.compact();
        // True at 0, 16,384, 32,768 and so on, which is every fourth read. Draining on the way
        // keeps the collector from holding the whole stream's sweeps, and clear() lets `out` keep
        // its memory.
        if (at % (4 * readSize) == 0)
        {
            collector.getDataSweeps(out);
            sweeps += out.size();
            out.clear();
        }
    }
    // Takes what came in after the last drain; `out` is empty here, so nothing is counted twice.
    collector.getDataSweeps(out);
    sweeps += out.size();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A dropped packet costs less work than one turned into sweeps, so a payload the collector
    // refuses would look fast. It ends the benchmark instead; the clock has already been read.
    if (collector.droppedPackets().total() != 0)
        throw std::runtime_error("the benchmark stream has packets that are dropped");
    return {seconds, sweeps};
}

// The baseline payload: 14 bytes ahead of 24 floats, 110 bytes in all. Its time is split into
// whole seconds and 500,000,000 ns.
ByteStream syncSampling(uint16_t tick)
{
    ByteStream p;
    p.append_uint8(0);
    p.append_uint8(0x07);
    p.append_uint8(104);
    p.append_uint8(2);
    p.append_uint16(tick);
    p.append_uint32(nowSeconds());
    p.append_uint32(500'000'000);
    for (int value = 0; value < 24; ++value)
        p.append_float(static_cast<float>(value) / 10.0f);
    return p;
}

// Built on first use and then shared by all types. As an argument of run it is complete before run
// starts its clock.
const Bytes& baselineStream()
{
    static const Bytes stream = buildStream(WirelessPacket::aspp_v2, 0x0A, &syncSampling);
    return stream;
}

void appendFloats(ByteStream& p, int count)
{
    for (int value = 0; value < count; ++value)
        p.append_float(static_cast<float>(value) / 4.0f);
}

// One builder for both math types. `third` puts five bytes in front instead of one, `timed` adds
// an eight-byte time after the tick and narrows the masks. The 24 floats suit both: two masks of
// 12 bits are filled once, two masks of 4 bits three times.
ByteStream math(uint16_t tick, bool timed, bool third)
{
    ByteStream p;
    for (int i = 0; i < (third ? 5 : 1); ++i)
        p.append_uint8(0);
    p.append_uint32(0x80000008u);
    p.append_uint16(tick);
    if (timed)
        p.append_uint64(static_cast<uint64_t>(nowSeconds()) * 1'000'000'000ull);
    p.append_uint8(2);
    p.append_uint8(0);
    p.append_uint16(timed ? 0x000F : 0x0FFF);
    p.append_uint8(4);
    p.append_uint16(timed ? 0x000F : 0x0FFF);
    appendFloats(p, 24);
    return p;
}

// Two layouts with 24 values each. The timed one lists three angles once and then only values, 121
// bytes in all; the other repeats an angle before each value and comes to 197 bytes.
ByteStream angles(uint16_t tick, bool timed)
{
    ByteStream p;
    p.append_uint8(timed ? 16 : 0);
    p.append_uint8(110);
    p.append_uint16(tick);
    if (timed)
    {
        p.append_uint64(static_cast<uint64_t>(nowSeconds()) * 1'000'000'000ull);
        p.append_uint8(3);
        for (float angle : {0.0f, 120.0f, 240.0f})
            p.append_float(angle);
        appendFloats(p, 24);
        return p;
    }
    p.append_uint8(24);
    // Steps of 15 spread the 24 angles evenly over a full turn, from 0 to 345.
    for (int i = 0; i < 24; ++i)
    {
        p.append_float(static_cast<float>(i * 15));
        p.append_float(static_cast<float>(i));
    }
    return p;
}

// Eight events after one common time. With `analog` each event also carries three 16-bit values,
// 24 in the packet, and the header has one byte more to announce the three.
ByteStream events(uint16_t tick, bool analog)
{
    ByteStream p;
    p.append_uint16(0x0007);
    if (analog)
        p.append_uint8(3);
    p.append_uint16(tick);
    p.append_uint32(nowSeconds());
    p.append_uint32(0);
    for (uint16_t e = 0; e < 8; ++e)
    {
        // The largest offset is 7 * 4096 = 28,672, so it fits the 16-bit field.
        p.append_uint16(static_cast<uint16_t>(e * 4096));
        p.append_uint16(0x0007);
        if (analog)
            for (int c = 0; c < 3; ++c)
                p.append_uint16(static_cast<uint16_t>(1000 * c + e));
    }
    return p;
}

// Both layouts end in the same list of 32-bit bins and differ in the header: 19 bytes for the
// second, 21 for the first.
ByteStream health(uint16_t tick, bool secondLayout, uint32_t bins)
{
    ByteStream p;
    if (secondLayout)
    {
        p.append_uint8(0);
        p.append_uint8(113);
        p.append_uint8(111);
        p.append_uint32(tick);
        p.append_float(45.0f);
        p.append_float(0.5f);
        p.append_uint16(100);
        p.append_uint16(10);
    }
    else
    {
        // Here the tick is written twice, in two bytes and in four. The angle is in radians,
        // 0.7853982 being the 45 degrees of the other layout, and the 10 and 100 stand in the
        // opposite order.
        p.append_uint8(0xA0);
        p.append_uint16(0);
        p.append_uint16(10);
        p.append_uint16(100);
        p.append_uint16(tick);
        p.append_uint32(tick);
        p.append_float(0.7853982f);
        p.append_float(0.5f);
    }
    for (uint32_t i = 0; i < bins; ++i)
        p.append_uint32(i);
    return p;
}

// `layout` 0 to 2 is also written as the first byte; a negative one selects the older form, which
// starts with 0 and has 58 bytes after the shared 13-byte header.
ByteStream bearing(uint16_t tick, int layout)
{
    ByteStream p;
    p.append_uint8(static_cast<uint8_t>(layout < 0 ? 0 : layout));
    p.append_uint8(0);
    p.append_uint8(110);
    p.append_uint16(tick);
    p.append_uint32(nowSeconds());
    p.append_uint32(0);
    const int bytes[] = {62, 72, 28}; // after the header: layout 0 scale, readings and floats; 1; 2
    // Has to return before the table is used, since a negative layout cannot index it.
    if (layout < 0)
    {
        for (int i = 0; i < 2 * 29; ++i)
            p.append_uint8(static_cast<uint8_t>(i));
        return p;
    }
    if (layout == 0)
        p.append_uint16(2);
    // Layout 0 has already written two of its 62 bytes as the scale, so 60 remain; layouts 1 and 2
    // write their full 72 and 28.
    for (int i = 0; i < bytes[layout] - (layout == 0 ? 2 : 0); ++i)
        p.append_uint8(static_cast<uint8_t>(i));
    return p;
}

// A list of items, each with a length, an id and its data. The 13 items hold 64 data bytes and,
// with the 4 bytes in front, make a payload of 94.
ByteStream diagnostic(uint16_t tick)
{
    ByteStream p;
    p.append_uint16(60);
    p.append_uint16(static_cast<uint16_t>(tick + 1));
    const std::pair<uint8_t, int> items[] = {{0, 1}, {1, 16}, {2, 2}, {3, 1},   {4, 8},  {5, 12}, {6, 4},
                                             {7, 2}, {8, 1},  {9, 1}, {10, 12}, {11, 2}, {12, 2}};
    for (const auto& [id, size] : items)
    {
        // The length counts the id byte too: item 1 with 16 data bytes is written as 17, 1 and
        // then the 16 bytes.
        p.append_uint8(static_cast<uint8_t>(size + 1));
        p.append_uint8(id);
        for (int i = 0; i < size; ++i)
            p.append_uint8(static_cast<uint8_t>(i));
    }
    return p;
}

// One 16-bit value for each of the 16 bits set in the mask, so this packet stays below the 24
// values of the others.
ByteStream ldc3(uint16_t tick)
{
    ByteStream p;
    p.append_uint32(0);
    p.append_uint16(0xFFFF);
    p.append_uint8(110);
    p.append_uint8(3);
    p.append_uint16(tick);
    for (uint16_t c = 0; c < 16; ++c)
        p.append_uint16(c);
    return p;
}

// The same 24-value load as the baseline, but with four more bytes in front and the time as a
// single 64-bit count of nanoseconds.
ByteStream sync3(uint16_t tick)
{
    ByteStream p;
    p.append_uint32(0);
    p.append_uint16(0x0007);
    p.append_uint8(104);
    p.append_uint8(2);
    p.append_uint16(tick);
    p.append_uint64(static_cast<uint64_t>(nowSeconds()) * 1'000'000'000ull);
    appendFloats(p, 24);
    return p;
}

// Builds the type's stream and times the baseline before the library's loop begins, so neither is
// part of the reported time. The baseline is the mean of three runs, taken anew for each type so
// that the two are measured close together.
void measure(benchmark::State& state, WirelessPacket::AsppVersion version, uint8_t type, const PayloadOf& payloadOf)
{
    const Bytes stream = buildStream(version, type, payloadOf);
    double baseline = 0;
    for (int i = 0; i < 3; ++i)
        baseline += run(baselineStream()).first / 3;
    double seconds = 0;
    std::size_t sweeps = 0;
    for (auto _ : state)
    {
        const auto [took, count] = run(stream);
        seconds += took;
        // Overwritten and not summed: the counter shows the sweeps of one pass through the stream.
        sweeps = count;
    }
    const double perIteration = seconds / static_cast<double>(state.iterations());
    // The library divides this total by the time it measured itself, whereas ofSyncSampling rests
    // on the seconds that run returns.
    state.counters["packets/s"] = benchmark::Counter(
        static_cast<double>(packetsPerStream) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sweeps"] = static_cast<double>(sweeps);
    // Both streams have 4000 packets, so the quotient of the times is that of the speeds: 2 ms for
    // the baseline and 4 ms for the type give 0.5, half as fast.
    state.counters["ofSyncSampling"] = baseline / perIteration;
}

void registerAll()
{
    using P = WirelessPacket;
    // The number after the slash in a name is the framing version and must agree with the
    // `version` beside it. Lambdas fix the layout arguments, so that every builder fits PayloadOf;
    // a type without a tick ignores it and sends the same payload in each packet.
    const struct
    {
        const char* name;
        P::AsppVersion version;
        uint8_t type;
        PayloadOf payload;
    } cases[] = {
        {"ldcMath/1", P::aspp_v1, 0x15, [](uint16_t t) { return math(t, false, false); }},
        {"ldcMath/2", P::aspp_v2, 0x15, [](uint16_t t) { return math(t, false, false); }},
        {"ldcMath/3", P::aspp_v3, 0x15, [](uint16_t t) { return math(t, false, true); }},
        {"syncMath/1", P::aspp_v1, 0x1B, [](uint16_t t) { return math(t, true, false); }},
        {"syncMath/2", P::aspp_v2, 0x1B, [](uint16_t t) { return math(t, true, false); }},
        {"syncMath/3", P::aspp_v3, 0x1B, [](uint16_t t) { return math(t, true, true); }},
        {"ldc/3", P::aspp_v3, 0x14, &ldc3},
        {"sync/3", P::aspp_v3, 0x1A, &sync3},
        {"diagnostic/1", P::aspp_v1, 0x11, &diagnostic},
        {"diagnostic/2", P::aspp_v2, 0x11, &diagnostic},
        {"diagnostic/3", P::aspp_v3, 0x11, &diagnostic},
        {"rfSweep/2", P::aspp_v2, 0x33,
         [](uint16_t)
         {
             ByteStream p;
             p.append_uint8(0);
             p.append_uint32(2405);
             p.append_uint32(2480);
             p.append_uint32(3);
             for (int i = 0; i < 24; ++i)
                 p.append_uint8(static_cast<uint8_t>(60 + i));
             return p;
         }},
        {"beaconEcho/2", P::aspp_v2, 0x10,
         [](uint16_t)
         {
             ByteStream p;
             p.append_uint16(0);
             p.append_uint32(nowSeconds());
             return p;
         }},
        {"angleStrain/1", P::aspp_v1, 0xA3, [](uint16_t t) { return angles(t, false); }},
        {"angleStrain/3", P::aspp_v3, 0xA3, [](uint16_t t) { return angles(t, false); }},
        {"angleStrainTimed/2", P::aspp_v2, 0xA3, [](uint16_t t) { return angles(t, true); }},
        {"angleStrainTimed/3", P::aspp_v3, 0xA3, [](uint16_t t) { return angles(t, true); }},
        {"roller/1", P::aspp_v1, 0xA4,
         [](uint16_t t)
         {
             ByteStream p;
             p.append_uint16(t);
             p.append_uint16(500);
             p.append_uint8(0xFF);
             return p;
         }},
        {"digital/1", P::aspp_v1, 0x0E, [](uint16_t t) { return events(t, false); }},
        {"digital/2", P::aspp_v2, 0x0E, [](uint16_t t) { return events(t, false); }},
        {"digitalAnalog/1", P::aspp_v1, 0x0F, [](uint16_t t) { return events(t, true); }},
        {"digitalAnalog/2", P::aspp_v2, 0x0F, [](uint16_t t) { return events(t, true); }},
        {"health/1", P::aspp_v1, 0xA0, [](uint16_t t) { return health(t, false, 21); }},
        {"health/2", P::aspp_v2, 0xA0, [](uint16_t t) { return health(t, true, 21); }},
        {"health/3", P::aspp_v3, 0xA0, [](uint16_t t) { return health(t, true, 21); }},
        {"bearing/1", P::aspp_v1, 0xA1, [](uint16_t t) { return bearing(t, -1); }},
        {"bearingRaw0/2", P::aspp_v2, 0xA2, [](uint16_t t) { return bearing(t, 0); }},
        {"bearingRaw1/2", P::aspp_v2, 0xA2, [](uint16_t t) { return bearing(t, 1); }},
        {"bearingRaw2/2", P::aspp_v2, 0xA2, [](uint16_t t) { return bearing(t, 2); }},
    };
    // The benchmarks run long after this function has returned and `cases` is gone, so each lambda
    // keeps its own copy of version, type and payload.
    for (const auto& c : cases)
        benchmark::RegisterBenchmark((std::string("BM_PacketTypes/") + c.name).c_str(),
                                     [version = c.version, type = c.type, payload = c.payload](benchmark::State& state)
                                     { measure(state, version, type, payload); })
            ->Unit(benchmark::kMillisecond);
}

// Initialising this constant registers the benchmarks before main starts; the comma drops the void
// result of registerAll and leaves true as the value.
const bool registered = (registerAll(), true);

} // namespace
