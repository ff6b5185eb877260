/*
 * Tests the two collectors that hold parsed traffic until a consumer drains it: one for raw byte
 * runs, one for data packets. Both keep a bounded number of entries, drop the oldest first and
 * notify through a callback. The data packet collector also smooths arrival times using the device
 * clock, with a separate reference per data class. The last test joins the whole path, from a byte
 * buffer through the parser into both collectors, and counts heap allocations along it.
 */
#include "vexa/core/ResponseCollector.h"
#include "vexa/core/Timestamp.h"
#include "vexa/inertial/GyxPacketCollector.h"
#include "vexa/inertial/GyxParser.h"
#include "vexa/inertial/RawBytePacketCollector.h"

#include "vexa/inertial/GyxTestBytes.h"
#include "vexa/support/HeapCounter.h"

#include <cstring>

#include <gtest/gtest.h>

#include <thread>

using namespace vexa;
using namespace std::chrono_literals;

namespace
{

GyxPacket framed(uint8_t set, const Bytes& payload)
{
    return GyxPacket{set, ByteStream(payload)};
}

// A data packet of the given set whose GPS time field (0x8012 resp. 0x8211) says `seconds` into week 2000.
GyxDataPacket timed(uint8_t set, double seconds, uint64_t arrivalNs)
{
    ByteStream payload;
    // The length byte counts itself and the descriptor: 1 + 1 + 12 bytes of time data. A wrong
    // count would make the field unreadable.
    payload.append_uint8(14);
    payload.append_uint8(set == 0x82 ? 0x11 : 0x12);
    payload.appendBytes(gyxtest::gpsTime(seconds, 2000));
    GyxDataPacket packet(GyxPacket{set, payload});
    packet.setCollectedTime(Timestamp(arrivalNs, Timestamp::EPOCH_UNIX));
    return packet;
}

GyxDataPacket untimed(uint8_t set, uint64_t arrivalNs)
{
    // Has the same 14-byte length as the timed field but a descriptor that holds no time, so the
    // missing device time is the only difference that matters.
    GyxDataPacket packet(framed(set, gyxtest::hex("0E 04 00 00 00 00 00 00 00 00 00 00 00 00")));
    packet.setCollectedTime(Timestamp(arrivalNs, Timestamp::EPOCH_UNIX));
    return packet;
}

uint64_t smoothed(uint64_t predicted, uint64_t arrival)
{
    // Near 1.7e18 neighbouring doubles lie 256 ns apart, so the tests' exact comparison depends on
    // how each step rounds. Keep the order of operations and the form 1 - 0.999. For a prediction
    // of t0 + 10 ms and an arrival at t0 + 12 ms the result is about t0 + 10.002 ms.
    return static_cast<uint64_t>(static_cast<double>(predicted) * 0.999 + static_cast<double>(arrival) * (1 - 0.999));
}

constexpr uint64_t t0 = 1'700'000'000'000'000'000ull;
constexpr uint64_t ms = 1'000'000ull;

} // namespace

TEST(RawBytePacketCollector, KeepsTheNewest102400)
{
    RawBytePacketCollector collector;
    // The inclusive bound adds 102401 entries, one more than fit, so entry 0 is pushed out and the
    // front becomes 1.
    for (uint32_t i = 0; i <= 102400; ++i)
    {
        ByteStream bytes;
        bytes.append_uint32(i);
        collector.addRawBytePacket(RawBytePacket{COMMAND_PACKET, FROM_SEND, bytes});
    }
    std::vector<RawBytePacket> packets;
    collector.getRawBytePackets(packets, 0);
    ASSERT_EQ(packets.size(), 102400u);
    EXPECT_EQ(packets.front().payload.read_uint32(0), 1u);
    EXPECT_EQ(packets.back().payload.read_uint32(0), 102400u);

    packets.clear();
    // A second drain finds nothing, as the first one removed what it returned. The zero time-out
    // makes it return without waiting.
    collector.getRawBytePackets(packets, 0);
    EXPECT_TRUE(packets.empty());
}

TEST(RawBytePacketCollector, WaitsForTheFirstEntryOnlyWhenAskedTo)
{
    RawBytePacketCollector collector;
    int callbacks = 0;
    collector.setCallback([&] { ++callbacks; });
    std::thread producer(
        [&]
        {
            // Gives the main thread time to enter the waiting call before the packet arrives.
            std::this_thread::sleep_for(50ms);
            collector.addRawBytePacket(RawBytePacket{DATA_PACKET, FROM_READ, ByteStream(gyxtest::hex("75"))});
        });
    std::vector<RawBytePacket> packets;
    const auto start = std::chrono::steady_clock::now();
    collector.getRawBytePackets(packets, 20000);
    // Join before any assertion: a failing ASSERT returns early, and destroying a joinable thread
    // ends the program. It also makes reading the callback counter free of a race.
    producer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s); // woken by the add, not by the time-out
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].type, DATA_PACKET);
    EXPECT_EQ(callbacks, 1);
}

TEST(GyxPacketCollector, DrainingAnEmptyCollectorWaitsAbout10ms)
{
    GyxPacketCollector collector;
    std::vector<GyxDataPacket> packets;
    const auto start = std::chrono::steady_clock::now();
    collector.getDataPackets(packets);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(packets.empty());
    // The lower bound leaves a millisecond for timer inaccuracy, and the generous upper one allows
    // for a busy machine.
    EXPECT_GE(waited, 9ms);
    EXPECT_LT(waited, 5s);
}

TEST(GyxPacketCollector, KeepsTheNewest102400AndCallsBack)
{
    GyxPacketCollector collector;
    int callbacks = 0;
    collector.setCallback([&](GyxDataPacket&) { ++callbacks; });
    for (uint32_t i = 0; i <= 102400; ++i)
    {
        ByteStream payload;
        payload.append_uint8(6);
        payload.append_uint8(0x01);
        payload.append_uint32(i);
        collector.addDataPacket(GyxPacket{0x80, payload});
    }
    std::vector<GyxDataPacket> packets;
    collector.getDataPackets(packets);
    ASSERT_EQ(packets.size(), 102400u);
    EXPECT_EQ(packets.front().fields().at(0).data().read_uint32(0), 1u);
    // The callback runs for every add, including the one that pushes out the oldest packet.
    EXPECT_EQ(callbacks, 102401);
}

TEST(GyxPacketCollector, SmoothsCollectedTimeWithTheDeviceClock)
{
    struct Step
    {
        uint8_t set;
        bool hasTime;
        double deviceSeconds;
        uint64_t arrivalNs;
        uint64_t expectedNs; // 0: keeps its arrival time
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // In the second case the device moves 10 ms but arrival moves 610 ms. The prediction is 600 ms
    // off, so the packet keeps its arrival time and becomes the new reference; the next is
    // predicted at 610 + 10 = 620 ms. In the third case device time runs backwards, and prediction
    // resumes from 99.0 s at t0 + 10 ms, giving t0 + 20 ms.
    const Case cases[] = {
        {"10 ms device step, 12 ms arrival step",
         {{0x80, true, 100.000, t0, 0}, {0x80, true, 100.010, t0 + 12 * ms, smoothed(t0 + 10 * ms, t0 + 12 * ms)}}},
        {"prediction 0.6 s off restarts from arrival",
         {{0x80, true, 100.0, t0, 0},
          {0x80, true, 100.010, t0 + 610 * ms, 0},
          {0x80, true, 100.020, t0 + 620 * ms, smoothed(t0 + 620 * ms, t0 + 620 * ms)}}},
        {"earlier device time replaces the reference",
         {{0x80, true, 100.0, t0, 0},
          {0x80, true, 99.0, t0 + 10 * ms, 0},
          {0x80, true, 99.010, t0 + 21 * ms, smoothed(t0 + 20 * ms, t0 + 21 * ms)}}},
        {"packet without time clears the reference",
         {{0x80, true, 100.0, t0, 0}, {0x80, false, 0, t0 + 10 * ms, 0}, {0x80, true, 100.020, t0 + 20 * ms, 0}}},
        {"data classes are smoothed apart",
         {{0x80, true, 100.0, t0, 0},
          {0x82, true, 300.0, t0 + 5 * ms, 0},
          {0x80, true, 100.010, t0 + 11 * ms, smoothed(t0 + 10 * ms, t0 + 11 * ms)}}},
    };
    for (const Case& c : cases)
    {
        // The reference times live in the collector, so each case needs a new one.
        GyxPacketCollector collector;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& step = c.steps[i];
            GyxDataPacket packet =
                step.hasTime ? timed(step.set, step.deviceSeconds, step.arrivalNs) : untimed(step.set, step.arrivalNs);
            collector.adjustCollectedTime(packet);
            const uint64_t expected = step.expectedNs ? step.expectedNs : step.arrivalNs;
            EXPECT_EQ(packet.collectedTime().nanoseconds(), expected) << c.name << ", packet " << i;
        }
    }
}

TEST(GyxPacketCollector, ASteadyStreamAllocatesNothingOnTheDataThread)
{
    // Sensor, filter (with a quaternion) and GNSS (with a UTC time) packets, and a few stray bytes.
    const std::string time = gyxtest::toHex(gyxtest::gpsTime(100.0, 2300, 3));
    const Bytes sensor =
        gyxtest::packet(0x80, {{0x04, std::string(24, '1')}, {0x05, std::string(24, '2')}, {0xD3, time}});
    const Bytes filter =
        gyxtest::packet(0x82, {{0x10, "00 02 00 02 00 00"}, {0x11, time}, {0x03, std::string(36, '3')}});
    const Bytes gnss = gyxtest::packet(
        0x81, {{0x08, "07 E8 03 0E 0C 1E 0F 00 00 00 FA 00 07"}, {0x09, time}, {0x0B, "03 0C 00 00 00 07"}});
    Bytes stream;
    // Rounds 0, 5, 10 and 15 end with a GNSS packet and the other 16 with two stray bytes.
    for (int i = 0; i < 20; ++i)
        stream = gyxtest::join({stream, sensor, sensor, filter, i % 5 == 0 ? gnss : Bytes{0x01, 0x02}});

    GyxPacketCollector dataPackets;
    RawBytePacketCollector rawBytes;
    GyxParser parser(dataPackets, std::make_shared<ResponseCollector>(), rawBytes);
    DataBuffer buffer(1 << 16);
    std::vector<GyxDataPacket> packets;
    std::vector<RawBytePacket> runs;
    const auto read = [&]
    {
        // The order matters: bytes must be committed before the parser can see them, and
        // compacting comes after parsing to make room for the next copy. The stream has to fit the
        // buffer, as memcpy checks no bounds.
        BufferWriter writer = buffer.getBufferWriter();
        std::memcpy(writer.buffer(), stream.data(), stream.size());
        writer.commit(static_cast<uint32_t>(stream.size()));
        parser.parse(buffer);
        buffer.compact();
    };
    const auto consume = [&]
    {
        packets.clear();
        runs.clear();
        dataPackets.getDataPackets(packets);
        rawBytes.getRawBytePackets(runs, 0);
    };
    // The first rounds may allocate while storage grows to its working size; only the round after
    // them is measured.
    for (int warmUp = 0; warmUp < 3; ++warmUp)
    {
        read();
        consume();
    }

    // The counter covers this thread only, and draining is left outside the measured span.
    const std::size_t before = testsupport::heapAllocationsOnThisThread();
    read();
    EXPECT_EQ(testsupport::heapAllocationsOnThisThread() - before, 0u);

    consume();
    // 20 rounds of three packets plus four GNSS packets.
    ASSERT_EQ(packets.size(), 64u);
    EXPECT_EQ(runs.size(), 64u + 15u); // the stray bytes at the very end are not reported
    EXPECT_EQ(packets[2].descriptorSet(), 0x82);
    EXPECT_EQ(packets[2].points().size(), 3u + 2u + 1u);
    EXPECT_TRUE(packets[3].hasUtcTime());
    // The field bytes read 07 E8 = 2024, 03 = March, 0E = 14, then 0C:1E:0F = 12:30:15 and FA =
    // 250 ms.
    EXPECT_EQ(packets[3].points()[0].as_Timestamp().str(), "2024-03-14 12:30:15.250000000");

    // Names of channels are built once, then looked up.
    std::size_t length = 0;
    // Adding up the lengths uses the result of each call, and the total shows that the names were
    // not empty.
    const auto names = [&]
    {
        for (const GyxDataPacket& packet : packets)
            for (const auto point : packet.points())
                length += point.channelName().size();
    };
    names();
    const std::size_t namesBefore = testsupport::heapAllocationsOnThisThread();
    names();
    EXPECT_GT(length, 0u);
    EXPECT_EQ(testsupport::heapAllocationsOnThisThread() - namesBefore, 0u);
}
