// The new packet types through the parser: damaged frames and frames that do not fit their type are
// dropped and counted by reason without stopping the stream, and the duplicate filter knows each type's
// unique id.
#include "support/PacketPayloads.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/WirelessParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace vexa;
using namespace wirelesstest;

namespace
{

constexpr uint64_t oneSecond = 1'000'000'000ull;
// Shared by all frames, so the tests of the duplicate filter vary the id within a single node.
constexpr uint16_t node = 300;

enum class Framing
{
    first,
    second,
    third,
};

// Wraps a payload in the chosen framing with a correct checksum. Tests that want a bad checksum
// damage the result afterwards.
Bytes framed(Framing framing, int type, const Bytes& payload)
{
    switch (framing)
    {
    case Framing::first:
        return frame_v1(0x07, type, node, payload);
    case Framing::second:
        return frame_v2(0x08, type, node, payload);
    // Leaves the switch for the return at the end, so every path returns a value. An enumerator
    // added without its own case would be framed as the third kind.
    case Framing::third:
        break;
    }
    return frame_v3(0x08, type, node, payload);
}

// A parser with its own collectors and buffer. Drop counts and the memory of the duplicate filter
// belong to the instance, so tests create a new Stream wherever an earlier frame must not
// influence the result.
class Stream
{
public:
    void feed(const Bytes& bytes)
    {
        // New bytes go behind whatever the last parse left over, so a frame may arrive in pieces.
        // Compacting comes after parsing and has to keep an unfinished frame, or feeding byte by
        // byte would never complete one.
        append(m_buffer, bytes);
        m_parser.parse(m_buffer, 15);
        m_buffer.compact();
    }
    std::vector<DataSweep> sweeps()
    {
        std::vector<DataSweep> out;
        m_collector.getDataSweeps(out);
        return out;
    }
    DroppedPackets dropped() const { return m_collector.droppedPackets(); }

private:
    WirelessPacketCollector m_collector;
    RawBytePacketCollector m_raw;
    std::shared_ptr<ResponseCollector> m_responses = std::make_shared<ResponseCollector>();
    // Members are built in the order of declaration, so the parser has to stay below the three
    // objects it is given. It is also destroyed before them.
    WirelessParser m_parser{m_collector, m_responses, m_raw};
    DataBuffer m_buffer{1'024'000};
};

using Reason = DropCounter::Reason;

// Picks the counter that belongs to a reason, so the table can name the expected drop.
// bufferOverflow leaves the switch and is returned at the end.
uint64_t countOf(const DroppedPackets& dropped, Reason reason)
{
    switch (reason)
    {
    case DropCounter::badChecksum:
        return dropped.badChecksum;
    case DropCounter::failedCheck:
        return dropped.failedCheck;
    case DropCounter::decodeError:
        return dropped.decodeError;
    case DropCounter::bufferOverflow:
        break;
    }
    return dropped.bufferOverflow;
}

// Two hours (7200 s) from now, well past the one-hour limit on synchronised times, so a slow run
// cannot bring it back into range. The result is a whole number of seconds, so callers that split
// it into seconds and a zero nanosecond field lose nothing.
uint64_t hourAhead()
{
    return (Utils::getCurrentSystemTime() / oneSecond + 7200) * oneSecond;
}

// Cuts or pads to the size. The table uses it both to shorten a health payload to 19 bytes and to
// fill out a bare header.
Bytes resized(Bytes bytes, std::size_t size, uint8_t fill = 0)
{
    bytes.resize(size, fill);
    return bytes;
}

// at() throws for an offset beyond the payload, so a wrong offset in the table shows up as an
// error and not as a stray write.
Bytes with(Bytes bytes, std::size_t at, uint8_t value)
{
    bytes.at(at) = value;
    return bytes;
}

// One packet type and what should happen to four kinds of damage: a wrong checksum, a payload one
// byte short, one byte long, and a field out of range. The payloads are functions so that times
// are taken when the frame is built and ticks can differ.
struct BadInput
{
    const char* name;
    Framing framing;
    int type;
    // A good payload with the given tick (so that two frames are not duplicates).
    std::function<Bytes(uint16_t tick)> good;
    // The drop of the payload one byte short and one byte long; nothing where the type takes that length.
    std::optional<Reason> shorter;
    std::optional<Reason> longer;
    // A payload with a field out of range, and its drop.
    std::function<Bytes()> outOfRange;
    // failedCheck stands for a payload refused by the type's integrity check, decodeError for one
    // that passes it but makes the decoder throw. A sync payload of the wrong length is the first
    // kind; one with a time two hours ahead is the second.
    Reason outOfRangeReason;
    // Needed for the roller row, whose payload stays good but is sent as 0xA5. -1 cannot be
    // mistaken for a real type.
    int outOfRangeType = -1; // the type it is sent as, when not `type`
};

std::vector<BadInput> badInputs()
{
    // Sixteen bytes with room for no more, so both length changes fail the check. The seconds are
    // a parameter because the bad variant is a time too far ahead.
    const auto digital = [](uint16_t tick, uint32_t seconds)
    {
        Payload p;
        p.u16(0x0003).u16(tick).u32(seconds).u32(0).u16(0).u16(1);
        return p.bytes();
    };
    // The data type is a parameter: 3 gives a good payload, 0 is refused by the check. A wrong
    // length, in contrast, passes the check and fails in the decoder.
    const auto analog = [](uint16_t tick, uint8_t dataType)
    {
        Payload p;
        p.u16(0x0001).u8(dataType).u16(tick).u32(100).u32(0).u16(0).u16(1).u16(0x0102);
        return p.bytes();
    };
    // A list with one angle and its value. 90 is accepted and 360.01 makes the decoder throw. A
    // byte too many is tolerated, hence the empty `longer` in its rows.
    const auto angleList = [](uint16_t tick, float angle)
    {
        Payload p;
        p.u8(0).u8(rateCode1Hz).u16(tick).u8(1).f32(angle).f32(1.5f);
        return p.bytes();
    };
    // Thirteen header bytes and 29 filler bytes make 42, the size that the filter test also uses
    // for this type.
    const auto calibrated = [](uint16_t tick, uint64_t time)
    {
        Payload p;
        p.u8(0).u8(0).u8(rateCode1Hz).u16(tick).u32(static_cast<uint32_t>(time / oneSecond)).u32(0).fill(29, 1);
        return p.bytes();
    };
    // The layout picks the total size. The bytes from 13 on are filled with 1 first, then 13 and
    // 14 are overwritten as one 16-bit scale, so the order matters. With a scale of 0, layout 2
    // decodes, but layout 0 is dropped with a decodeError.
    const auto raw = [](int layout, uint16_t tick, int scale)
    {
        static const std::size_t sizes[] = {75, 85, 41};
        Bytes bytes = resized(bearingHeader(layout, tick), sizes[layout], 1);
        bytes[13] = 0;
        bytes[14] = static_cast<uint8_t>(scale);
        return bytes;
    };
    // No tick goes into this payload or the next, so the damaged and the good frame can carry the
    // same bytes. That works because the duplicate filter leaves both types alone.
    const auto rf = [](uint16_t) { return Bytes(14, 1); };
    const auto echo = [](uint16_t) { return bytesOf({0, 0, 0x5F, 0x5E, 0x10, 0}); };
    const auto roller = [](uint16_t tick)
    {
        Payload p;
        p.u16(tick).u16(500).u8(0xFF);
        return p.bytes();
    };

    // The bad variants keep the length right and spoil one field, or the type, so the last damage
    // tests something other than the length. The rf sweep and the second-framing beacon echo style
    // of payload have few fields to spoil, which is why some rows use a shorter or empty payload
    // instead.
    return {
        {"ldc math", Framing::first, 0x15,
         [](uint16_t tick) {
             return math(derivedHertz | 1, tick, {{0, 0x0003}}, {1, 2}).bytes();
         },
         DropCounter::failedCheck, DropCounter::failedCheck,
         [] {
             // Algorithm ids end at 5, so 6 is one beyond the limit. The check finds this before
             // the decoder runs.
             return math(derivedHertz | 1, 1, {{6, 0x0003}}, {1, 2}).bytes();
         },
         DropCounter::failedCheck},
        {"sync math", Framing::second, 0x1B,
         [](uint16_t tick) {
             return math(derivedHertz | 2, tick, {{4, 0x0001}}, {1, 2}, 100 * oneSecond).bytes();
         },
         DropCounter::failedCheck, DropCounter::failedCheck,
         [] {
             // The payload has the right form, so it passes the check, and the time is what makes
             // the decoder throw.
             return math(derivedHertz | 2, 1, {{4, 0x0001}}, {1, 2}, hourAhead()).bytes();
         },
         DropCounter::decodeError},
        {"ldc math, third framing", Framing::third, 0x15,
         [](uint16_t tick) {
             return math(60, tick, {{1, 0x0001}}, {1}, {}, 5).bytes();
         },
         DropCounter::failedCheck, DropCounter::failedCheck,
         [] {
             return math(60, 1, {{9, 0x0001}}, {1}, {}, 5).bytes();
         },
         DropCounter::failedCheck},
        {"sync math, third framing", Framing::third, 0x1B,
         [](uint16_t tick) {
             return math(derivedHertz | 2, tick, {{0, 0x0001}}, {1}, 100 * oneSecond, 5).bytes();
         },
         DropCounter::failedCheck, DropCounter::failedCheck,
         [] {
             return math(derivedHertz | 2, 1, {{0, 0x0001}}, {1}, hourAhead(), 5).bytes();
         },
         DropCounter::decodeError},
        {"ldc, third framing", Framing::third, 0x14,
         [](uint16_t tick)
         {
             // This framing's payload starts with four more bytes ahead of the channel mask. The
             // mask 0x0003 calls for two values.
             Payload p;
             p.u32(0).u16(0x0003).u8(rateCode1Hz).u8(3).u16(tick).u16(1).u16(2);
             return p.bytes();
         },
         DropCounter::failedCheck, DropCounter::failedCheck,
         []
         {
             Payload p;
             // Same length as the good payload, but with data type 0, which the check refuses.
             p.u32(0).u16(0x0003).u8(rateCode1Hz).u8(0).u16(1).u16(1).u16(2);
             return p.bytes();
         },
         DropCounter::failedCheck},
        {"sync, third framing", Framing::third, 0x1A,
         [](uint16_t tick) {
             return sync3(0x0001, rateCode2Hz, 3, tick, 100 * oneSecond, {1, 2}).bytes();
         },
         DropCounter::failedCheck, DropCounter::failedCheck,
         [] {
             // Two values for one channel are two sweeps. The future time of the packet loses
             // both, yet it counts as one drop.
             return sync3(0x0001, rateCode2Hz, 3, 1, hourAhead(), {1, 2}).bytes();
         },
         DropCounter::decodeError},
        {"structural health, third framing", Framing::third, 0xA0,
         [](uint16_t tick) { return resized(health2(rateCode1Hz, rateCode1Hz, tick, 45, 1, 100, 10, 0), 19); },
         DropCounter::failedCheck, std::nullopt,
         [] { return resized(health2(rateCode1Hz, rateCode1Hz, 1, 400, 1, 100, 10, 0), 19); },
         DropCounter::decodeError},
        {"structural health, first layout", Framing::first, 0xA0,
         [](uint16_t tick) { return health1(0.5f, 10, 100, tick, tick).bytes(); }, DropCounter::decodeError,
         std::nullopt, [] { return health1(-0.1f, 10, 100, 1, 1).bytes(); }, DropCounter::decodeError},
        {"structural health as type 0x04", Framing::first, 0x04,
         [](uint16_t tick) { return health1(0.5f, 10, 100, tick, tick).bytes(); }, DropCounter::decodeError,
         std::nullopt, [] { return with(health1(0.5f, 10, 100, 1, 1), 0, 0x05); }, DropCounter::failedCheck},
        {"structural health, second layout", Framing::second, 0xA0,
         [](uint16_t tick) { return health2(rateCode1Hz, rateCode1Hz, tick, 45, 1, 100, 10, 21).bytes(); },
         DropCounter::decodeError, std::nullopt, [] { return health2(59, rateCode1Hz, 1, 45, 1, 100, 10, 21).bytes(); },
         DropCounter::decodeError},
        {"diagnostic", Framing::first, 0x11,
         [](uint16_t tick) {
             return diagnostic(60, tick, {bytesOf({0, 1})}).bytes();
         },
         DropCounter::failedCheck, DropCounter::failedCheck,
         [] {
             // The only change that matters is the tick of 0, which the check refuses for this
             // type. The good payloads use 1 and 2.
             return diagnostic(60, 0, {bytesOf({0, 1})}).bytes();
         },
         DropCounter::failedCheck},
        {"diagnostic, third framing", Framing::third, 0x11,
         [](uint16_t tick) {
             return diagnostic(60, tick, {bytesOf({2, 0, 1})}).bytes();
         },
         DropCounter::failedCheck, DropCounter::failedCheck,
         [] {
             // The item loses its last byte before the payload is built, whereas the
             // one-byte-short damage cuts the finished payload.
             return diagnostic(60, 1, {bytesOf({2, 0})}).bytes();
         },
         DropCounter::failedCheck},
        {"rf sweep", Framing::second, 0x33, rf, DropCounter::failedCheck, std::nullopt, [] { return Bytes(13, 1); },
         DropCounter::failedCheck},
        {"beacon echo", Framing::third, 0x10, echo, DropCounter::failedCheck, DropCounter::failedCheck,
         [] { return Bytes{}; }, DropCounter::failedCheck},
        {"angle strain", Framing::first, 0xA3, [&](uint16_t tick) { return angleList(tick, 90); },
         DropCounter::failedCheck, std::nullopt, [&] { return angleList(1, 360.01f); }, DropCounter::decodeError},
        {"angle strain, third framing", Framing::third, 0xA3, [&](uint16_t tick) { return angleList(tick, 90); },
         DropCounter::failedCheck, std::nullopt, [&] { return with(angleList(1, 90), 1, 59); },
         DropCounter::decodeError},
        {"roller", Framing::first, 0xA4, roller, DropCounter::failedCheck, DropCounter::failedCheck,
         [&] { return roller(1); }, DropCounter::failedCheck, 0xA5},
        {"digital", Framing::second, 0x0E, [&](uint16_t tick) { return digital(tick, 100); }, DropCounter::failedCheck,
         DropCounter::failedCheck, [&] { return digital(1, static_cast<uint32_t>(hourAhead() / oneSecond)); },
         DropCounter::decodeError},
        {"digital analog", Framing::first, 0x0F, [&](uint16_t tick) { return analog(tick, 3); },
         DropCounter::decodeError, DropCounter::decodeError, [&] { return analog(1, 0); }, DropCounter::failedCheck},
        {"bearing", Framing::second, 0xA1, [&](uint16_t tick) { return calibrated(tick, 100 * oneSecond); },
         DropCounter::failedCheck, std::nullopt, [&] { return calibrated(1, hourAhead()); }, DropCounter::decodeError},
        {"bearing raw", Framing::first, 0xA2, [&](uint16_t tick) { return raw(2, tick, 0); }, DropCounter::failedCheck,
         DropCounter::failedCheck, [&] { return raw(0, 1, 0); }, DropCounter::decodeError},
    };
}

TEST(DataPacketTypesParserTest, BadInputIsDroppedCountedAndTheNextFrameStillDecodes)
{
    for (const BadInput& input : badInputs())
    {
        // The good frame has tick 2 and the damaged ones tick 1. With equal ticks, the duplicate
        // filter could remove the good frame and hide whether parsing went on.
        const Bytes good = input.good(2);
        Bytes wrongSum = framed(input.framing, input.type, input.good(1));
        // The last byte belongs to the checksum, and an XOR with a non-zero value is certain to
        // change it.
        wrongSum.back() ^= 0x5A;
        // The payload is changed before it is framed, so the frame has a fitting length and
        // checksum. The drop must then come from the type's own check or decoder.
        Bytes shorter = input.good(1);
        shorter.pop_back();
        Bytes longer = input.good(1);
        longer.push_back(0);
        const struct
        {
            const char* damage;
            Bytes frame;
            std::optional<Reason> reason;
        } damages[] = {
            {"wrong checksum", wrongSum, DropCounter::badChecksum},
            {"one byte short", framed(input.framing, input.type, shorter), input.shorter},
            {"one byte long", framed(input.framing, input.type, longer), input.longer},
            {"out of range",
             framed(input.framing, input.outOfRangeType < 0 ? input.type : input.outOfRangeType, input.outOfRange()),
             input.outOfRangeReason},
        };
        for (const auto& d : damages)
        {
            SCOPED_TRACE(std::string(input.name) + ", " + d.damage);
            // A fresh stream per damage, so counts start at zero.
            Stream stream;
            // The good frame follows at once for two reasons: it shows that the stream recovers,
            // and a failed checksum is counted only when a new frame begins right behind it, as
            // the junk case in the next test shows.
            stream.feed(join({d.frame, framed(input.framing, input.type, good)}));
            const std::vector<DataSweep> sweeps = stream.sweeps();
            const DroppedPackets dropped = stream.dropped();
            // A type that accepts this length must drop nothing. The sweeps are not counted here,
            // as both frames may deliver some.
            if (!d.reason)
            {
                EXPECT_EQ(dropped.total(), 0u);
                continue;
            }
            // A total of 1 together with 1 for the expected reason also rules out a second count
            // under another reason.
            EXPECT_EQ(dropped.total(), 1u);
            EXPECT_EQ(countOf(dropped, *d.reason), 1u);
            // Only the good frame's sweeps: all of the same packet, and at least one.
            ASSERT_FALSE(sweeps.empty());
            // The good frame on its own gives the number of sweeps to expect, so the table need
            // not state how many each type produces.
            Stream alone;
            alone.feed(framed(input.framing, input.type, good));
            EXPECT_EQ(sweeps.size(), alone.sweeps().size());
        }
    }
}

TEST(DataPacketTypesParserTest, DamagedFramesSplitAcrossChunksAreCountedOnce)
{
    const Bytes good1 = frame_v1(0x07, 0x15, node, math(60, 1, {{0, 1}}, {1}));
    Bytes bad = frame_v1(0x07, 0x15, node, math(60, 2, {{0, 1}}, {1}));
    bad.back() ^= 1;
    const Bytes good3 = frame_v1(0x07, 0x15, node, math(60, 3, {{0, 1}}, {1}));
    const Bytes good4 = frame_v1(0x07, 0x15, node, math(60, 4, {{0, 1}}, {1}));
    // The same damaged bytes appear twice and count twice: a frame with a bad checksum is not
    // treated as a duplicate.
    const Bytes all = join({good1, bad, good3, bad, good4});
    Stream stream;
    // One byte per call makes the parser see every unfinished state of each frame. If it counted a
    // failed frame again on each new byte, the total would exceed 2.
    for (uint8_t byte : all)
        stream.feed(Bytes{byte});
    EXPECT_EQ(stream.sweeps().size(), 3u);
    EXPECT_EQ(stream.dropped(), (DroppedPackets{2, 0, 0, 0}));

    // Junk after a failed frame: its start byte began no frame, nothing is counted.
    Stream junk;
    // The same damage as above, but followed by bytes that start no frame. The parser then takes
    // the start byte for chance data, so even the failed checksum stays uncounted.
    Bytes falseStart = frame_v1(0x07, 0x15, node, math(60, 5, {{0, 1}}, {1}));
    falseStart.back() ^= 1;
    junk.feed(join({good1, falseStart, bytesOf({0x01, 0x02, 0x03}), good3}));
    EXPECT_EQ(junk.sweeps().size(), 2u);
    EXPECT_EQ(junk.dropped().total(), 0u);
}

// Sends a packet twice and then one with another id, and tells from the number of sweeps whether
// the repeat was removed.
TEST(DataPacketTypesParserTest, TheDuplicateFilterKnowsEachTypesUniqueId)
{
    const struct
    {
        const char* name;
        Framing framing;
        int type;
        std::function<Bytes(uint16_t id)> payload;
        // True where a repeated id is dropped. The health rows do put the id in their payload and
        // are still not filtered, so having a tick does not make a type filtered.
        bool filtered;
    } types[] = {
        {"ldc math", Framing::first, 0x15,
         [](uint16_t id) {
             return math(60, id, {{0, 1}}, {1}).bytes();
         },
         true},
        {"sync math", Framing::second, 0x1B,
         [](uint16_t id) {
             return math(60, id, {{0, 1}}, {1}, 100 * oneSecond).bytes();
         },
         true},
        {"ldc math 3", Framing::third, 0x15,
         [](uint16_t id) {
             return math(60, id, {{0, 1}}, {1}, {}, 5).bytes();
         },
         true},
        {"sync math 3", Framing::third, 0x1B,
         [](uint16_t id) {
             return math(60, id, {{0, 1}}, {1}, 100 * oneSecond, 5).bytes();
         },
         true},
        {"sync 3", Framing::third, 0x1A,
         [](uint16_t id) { return sync3(1, rateCode1Hz, 3, id, 100 * oneSecond, {1}).bytes(); }, true},
        {"diagnostic", Framing::first, 0x11,
         [](uint16_t id) {
             return diagnostic(1, id, {bytesOf({0, 1})}).bytes();
         },
         true},
        {"angle strain", Framing::third, 0xA3,
         [](uint16_t id)
         {
             Payload p;
             p.u8(0).u8(rateCode1Hz).u16(id).u8(1).f32(0).f32(1);
             return p.bytes();
         },
         true},
        {"roller", Framing::first, 0xA4,
         [](uint16_t id)
         {
             Payload p;
             p.u16(id).u16(1).u8(1);
             return p.bytes();
         },
         true},
        {"digital", Framing::first, 0x0E,
         [](uint16_t id)
         {
             Payload p;
             p.u16(1).u16(id).u32(100).u32(0).u16(0).u16(1);
             return p.bytes();
         },
         true},
        {"digital analog", Framing::first, 0x0F,
         [](uint16_t id)
         {
             Payload p;
             // The last word is 0 and no value follows it; badInputs writes 1 there and then a
             // value. The packet still yields a sweep, which the test needs.
             p.u16(1).u8(3).u16(id).u32(100).u32(0).u16(0).u16(0);
             return p.bytes();
         },
         true},
        {"bearing", Framing::first, 0xA1, [](uint16_t id) { return resized(bearingHeader(0, id), 42, 1); }, true},
        {"bearing raw", Framing::first, 0xA2, [](uint16_t id) { return resized(bearingHeader(2, id), 41, 1); }, true},
        {"structural health", Framing::first, 0xA0, [](uint16_t id) { return health1(0.5f, 10, 100, id, id).bytes(); },
         false},
        {"structural health 3", Framing::third, 0xA0,
         [](uint16_t id) { return health2(rateCode1Hz, rateCode1Hz, id, 4, 1, 100, 10, 2).bytes(); }, false},
        {"beacon echo", Framing::second, 0x10,
         [](uint16_t) {
             // The id is ignored, so all three frames are identical, and all three must get
             // through.
             return bytesOf({0, 0, 0x5F, 0x5E, 0x10, 0});
         },
         false},
        {"rf sweep", Framing::first, 0x33, [](uint16_t) { return Bytes(14, 1); }, false},
    };
    for (const auto& t : types)
    {
        SCOPED_TRACE(t.name);
        Stream stream;
        const Bytes first = framed(t.framing, t.type, t.payload(7));
        // Two frames with id 7 and one with id 8. The third shows that the filter compares ids and
        // does not simply block everything after the first packet.
        stream.feed(join({first, first, framed(t.framing, t.type, t.payload(8))}));
        // Measured on a separate stream, so the three frames above cannot affect the count.
        Stream one;
        one.feed(first);
        const std::size_t perPacket = one.sweeps().size();
        // Without this, a type that decoded to nothing would pass the next comparison as 0 == 0.
        ASSERT_GT(perPacket, 0u);
        // For a packet of two sweeps, a filtered type gives 2 * 2 = 4 and an unfiltered one 3 * 2
        // = 6.
        EXPECT_EQ(stream.sweeps().size(), (t.filtered ? 2 : 3) * perPacket);
        // A duplicate is removed silently; it is not counted as a dropped packet.
        EXPECT_EQ(stream.dropped().total(), 0u);
    }
}

} // namespace
