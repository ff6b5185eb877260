// Every report and special-sensor packet type end to end: a simulated base station over TCP with a node
// of every mode (and the third framing where a mode has one) streams, and vexa::BaseStation::getData
// yields each node's sweeps with the names, values, ticks and times of the simulator's rules
// (tools/devsim/NodeReports.h), and nothing else. A run with damaged frames counts each one it logs.
#include "support/SimulatedBaseStation.h"
#include "vexa/core/Utils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <set>

using namespace vexa;
using namespace basetest;

namespace
{

// Runs a simulated base station process and checks what getData hands back from it. One table ties
// each node address to the mode string given to the simulator and to a check function, so the same
// entries start the nodes and judge their sweeps. The checks work out the expected values from the
// sweep's own tick, so a sweep can be judged alone, whichever tick arrived first. The second test
// sets the simulator's log of damaged frames against the counts in droppedPackets().
constexpr uint64_t oneSecond = 1'000'000'000ull;
// Divides evenly to 125,000,000 ns, so time gaps can be compared for equality without a tolerance.
constexpr uint64_t period8Hz = oneSecond / 8;

struct Expected
{
    // Handed to the simulator after --node. The number before the first colon must equal the
    // table's key, because sweeps are matched to entries by nodeAddress().
    std::string mode;
    DataSweep::SamplingType samplingType;
    // Returns nothing because the ASSERT macros need a void function. A failed ASSERT leaves only
    // the check of that one sweep; the loop over the other sweeps goes on.
    std::function<void(const DataSweep&)> check;
};

// Gives the first point of that name as a reference into the sweep, so it must not outlive the
// sweep. A missing name throws, since ASSERT cannot be used in a function that returns a value;
// the exception fails the running test.
const WirelessDataPoint& pointNamed(const DataSweep& sweep, const std::string& name)
{
    for (const WirelessDataPoint& point : sweep.data())
        if (point.channelName() == name)
            return point;
    throw std::runtime_error("no point " + name);
}

// Keeps the order of the points, so comparing the result with a list checks names, order and count
// at once.
std::vector<std::string> namesOf(const DataSweep& sweep)
{
    std::vector<std::string> names;
    for (const WirelessDataPoint& point : sweep.data())
        names.push_back(point.channelName());
    return names;
}

// Channel 2 at tick 1005 gives 2000 + 5 = 2005. The modulo keeps the channels' ranges a thousand
// apart, so swapped channels show up, and whole numbers of this size are exact in a float.
float channelValue(unsigned channel, uint64_t k)
{
    return static_cast<float>(channel * 1000 + k % 1000);
}

// At tick 5 the three values are 1005, 2005 and 1006: the mean is set one above the rms of the
// same channel, so mixing up the two algorithms fails. The names are asserted first because the
// lines below index the points by place.
void checkMath(const DataSweep& sweep)
{
    const uint64_t k = sweep.tick();
    ASSERT_EQ(namesOf(sweep), (std::vector<std::string>{"ch1_rms", "ch2_rms", "ch1_mean"}));
    EXPECT_FLOAT_EQ(sweep.data()[0].as_float(), channelValue(1, k));
    EXPECT_FLOAT_EQ(sweep.data()[1].as_float(), channelValue(2, k));
    EXPECT_FLOAT_EQ(sweep.data()[2].as_float(), channelValue(1, k) + 1.0f);
    EXPECT_EQ(sweep.sampleRate(), SampleRate(SampleRate::rateType_hertz, 8));
}

void checkDiagnostic(const DataSweep& sweep)
{
    ASSERT_EQ(sweep.data().size(), 21u);
    EXPECT_EQ(pointNamed(sweep, "diagnostic_state").as_uint8(), 2);
    EXPECT_EQ(pointNamed(sweep, "diagnostic_runtime_inactiveRun").as_uint32(), 14u);
    // Runs one behind the tick. Ticks of this packet start at 1, as a diagnostic packet with tick
    // 0 is refused, so the subtraction does not go below zero.
    EXPECT_EQ(pointNamed(sweep, "diagnostic_sweepIndex").as_uint32(), sweep.tick() - 1);
    EXPECT_EQ(pointNamed(sweep, "diagnostic_secsSinceLastSync").as_uint32(), 103u);
    EXPECT_FLOAT_EQ(pointNamed(sweep, "diagnostic_memoryFull").as_float(), 80.0f);
    EXPECT_EQ(sweep.sampleRate(), SampleRate(SampleRate::rateType_seconds, 1));
}

// The only check that depends on the clock instead of the tick. The name tells a plain echo from a
// conflict.
void checkEcho(const DataSweep& sweep, const char* name)
{
    ASSERT_EQ(namesOf(sweep), std::vector<std::string>{name});
    // Both times are made signed before subtracting, since the echoed time may lie on either side
    // of the clock; an unsigned difference would turn a small negative gap into a huge one.
    const int64_t difference = static_cast<int64_t>(sweep.data()[0].as_Timestamp().nanoseconds()) -
                               static_cast<int64_t>(Utils::getCurrentSystemTime());
    EXPECT_LT(std::llabs(difference), static_cast<int64_t>(60 * oneSecond));
}

// Four angles spread over the full circle, read in the place of channels 1 to 4: the point at 90
// degrees holds channelValue(2, k).
void checkAngles(const DataSweep& sweep)
{
    const uint64_t k = sweep.tick();
    ASSERT_EQ(namesOf(sweep), (std::vector<std::string>{"rawAngleStrain_angle0.00", "rawAngleStrain_angle90.00",
                                                        "rawAngleStrain_angle180.00", "rawAngleStrain_angle270.00"}));
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(sweep.data()[i].as_float(), channelValue(i + 1, k));
}

void checkHealth(const DataSweep& sweep)
{
    const uint64_t k = sweep.tick();
    const WirelessDataPoint& point = sweep.data().at(0);
    // The angle moves 10 degrees per tick and starts over after a full circle: tick 37 gives 370 %
    // 360 = 10, so the name ends in angle10.00.
    EXPECT_EQ(point.channelName(), "structuralHealth_angle" + std::to_string((k * 10) % 360) + ".00");
    const StructuralHealth health = point.as_StructuralHealth();
    EXPECT_EQ(health.counter, k);
    EXPECT_FLOAT_EQ(health.damage, static_cast<float>(k) / 4.0f);
    ASSERT_FALSE(health.histogram.bins().empty());
    EXPECT_EQ(health.histogram.bins()[0].start().as_uint32(), 100u);
    // The last bin counts the tick plus its own index, so the expression follows the number of
    // bins: tick 3 with 5 bins gives 3 + 4 = 7.
    EXPECT_EQ(health.histogram.bins().back().count().as_uint32(), k + health.histogram.bins().size() - 1);
}

// Covers a scaled and a signed field: at tick 7 the Z load is 307 * 10 = 3070, and the temperature
// is 7 - 50 = -43.
void checkBearing(const DataSweep& sweep)
{
    const uint64_t k = sweep.tick();
    ASSERT_EQ(sweep.data().size(), 15u);
    EXPECT_EQ(pointNamed(sweep, "qelt_axialLoadX").as_int16(), static_cast<int16_t>(100 + k % 100));
    EXPECT_FLOAT_EQ(pointNamed(sweep, "qelt_axialLoadZ").as_float(), static_cast<float>((300 + k % 100) * 10));
    EXPECT_EQ(pointNamed(sweep, "qelt_temperature").as_int16(), static_cast<int16_t>(k % 100) - 50);
}

// The packet has three layouts, and the number of points tells which one a sweep came from: 27, 36
// or 11. One named point is then checked for that layout. In the first, the raw value is divided
// by a scale of 2, so tick 5 gives 105 / 2 = 52.5.
void checkRawBearing(const DataSweep& sweep)
{
    const uint64_t k = sweep.tick();
    const std::size_t count = sweep.data().size();
    ASSERT_TRUE(count == 27 || count == 36 || count == 11) << count;
    if (count == 27)
    {
        EXPECT_FLOAT_EQ(pointNamed(sweep, "qelt_rawBase_mag1_x").as_float(), static_cast<float>(100 + k % 100) / 2);
    }
    else if (count == 36)
    {
        EXPECT_EQ(pointNamed(sweep, "qelt_rawStrain_AR0").as_uint16(), 3600 + k % 100);
    }
    else
    {
        EXPECT_FLOAT_EQ(pointNamed(sweep, "qelt_rawInertial_gyroZ").as_float(), static_cast<float>(1100 + k % 100));
    }
}

// Mask 0x5 selects channels 1 and 3, and channel 2 must not appear. Both expressions are true on
// even ticks, so the two points change together.
void checkDigital(const DataSweep& sweep)
{
    const uint64_t k = sweep.tick();
    ASSERT_EQ(namesOf(sweep), (std::vector<std::string>{"digital1", "digital3"}));
    EXPECT_EQ(sweep.data()[0].as_bool(), (k + 1) % 2 == 1);
    EXPECT_EQ(sweep.data()[1].as_bool(), (k + 3) % 2 == 1);
}

void checkDigitalAnalog(const DataSweep& sweep)
{
    const uint64_t k = sweep.tick();
    // Channels 1 and 2: the one whose state is set carries its reading.
    const unsigned channel = (k + 1) % 2 == 1 ? 1 : 2;
    ASSERT_EQ(namesOf(sweep), std::vector<std::string>{"ch" + std::to_string(channel)});
    EXPECT_EQ(sweep.data()[0].as_uint16(), channel * 1000 + k % 1000);
}

// The key is the node address. Entries 421 to 429 ask for the third framing and reuse the checks
// of their counterparts where the decoded sweep must look the same.
std::map<uint32_t, Expected> expectations()
{
    using S = DataSweep;
    return {
        {401, {"401:math:rate=110", S::samplingType_nonSync, checkMath}},
        {402, {"402:syncmath:rate=110", S::samplingType_sync, checkMath}},
        {403, {"403:diagnostic:rate=112", S::samplingType_diagnostic, checkDiagnostic}},
        {404, {"404:beaconecho", S::samplingType_beaconEcho, [](const S& s) { checkEcho(s, "beaconEcho"); }}},
        {405, {"405:anglestrain:rate=110", S::samplingType_nonSync, checkAngles}},
        {406, {"406:anglestrain2:rate=110", S::samplingType_sync, checkAngles}},
        {407,
         {"407:roller:rate=110", S::samplingType_nonSync,
          [](const S& s)
          {
              ASSERT_EQ(namesOf(s), (std::vector<std::string>{"ch1", "ch2"}));
              EXPECT_EQ(s.data()[0].as_uint16(), 1000 + s.tick() % 1000);
              // The second reading is signed and runs from -100 to 99: tick 30 gives -70.
              EXPECT_EQ(s.data()[1].as_int16(), static_cast<int16_t>(s.tick() % 200) - 100);
          }}},
        {408, {"408:digital:rate=110:mask=0x5", S::samplingType_asyncDigital, checkDigital}},
        {409, {"409:digitalanalog:rate=110:mask=0x3", S::samplingType_asyncDigitalAnalog, checkDigitalAnalog}},
        {410, {"410:shm:rate=110", S::samplingType_structuralHealth, checkHealth}},
        {411, {"411:shm2:rate=110", S::samplingType_structuralHealth, checkHealth}},
        {412, {"412:bearing:rate=110", S::samplingType_sync, checkBearing}},
        {413, {"413:bearingraw:rate=110", S::samplingType_sync, checkRawBearing}},
        {421,
         {"421:ldc2:rate=110:mask=0x3:framing=3", S::samplingType_nonSync,
          [](const S& s)
          {
              ASSERT_EQ(namesOf(s), (std::vector<std::string>{"ch1", "ch2"}));
              // Written without the modulo of channelValue, so it agrees with that rule while the
              // tick is below 1000.
              EXPECT_EQ(s.data()[1].as_uint16(), 2000 + s.tick());
          }}},
        {422,
         {"422:sync2:rate=110:mask=0x1:framing=3", S::samplingType_sync,
          [](const S& s) { EXPECT_EQ(s.data().at(0).as_uint16(), 1000 + s.tick()); }}},
        {423, {"423:math:rate=110:framing=3", S::samplingType_nonSync, checkMath}},
        {424, {"424:syncmath:rate=110:framing=3", S::samplingType_sync, checkMath}},
        {425,
         {"425:shm2:rate=110:framing=3:bins=5", S::samplingType_structuralHealth,
          [](const S& s)
          {
              checkHealth(s);
              EXPECT_EQ(s.data().at(0).as_StructuralHealth().histogram.bins().size(), 5u);
          }}},
        {426, {"426:diagnostic:rate=112:framing=3", S::samplingType_diagnostic, checkDiagnostic}},
        {427,
         {"427:beaconecho:framing=3:conflict", S::samplingType_beaconEcho,
          [](const S& s) { checkEcho(s, "beaconConflict"); }}},
        {428, {"428:anglestrain:rate=110:framing=3", S::samplingType_nonSync, checkAngles}},
        {429, {"429:anglestrain2:rate=110:framing=3", S::samplingType_sync, checkAngles}},
    };
}

// Collects sweeps until each node has delivered at least four, then judges them all. Four sweeps
// give three time gaps per node for the timing loops at the end.
TEST(DataPacketTypesSimulatorTest, EveryModeReachesGetDataAsItsRulesSay)
{
    const std::map<uint32_t, Expected> expected = expectations();
    std::vector<std::string> options{"--framing", "mixed"};
    for (const auto& [address, e] : expected)
        options.insert(options.end(), {"--node", e.mode});
    SimulatedBase sim(Link::tcp, options);
    BaseStation& base = sim.base();
    base.timeout(3000);
    base.enableBeacon();

    std::map<uint32_t, std::vector<DataSweep>> byNode;
    // Indexing creates an empty list for an expected node that has not been heard yet. Such a node
    // then counts as having no sweeps and keeps the loop running.
    const auto enough = [&]
    {
        for (const auto& [address, e] : expected)
            if (byNode[address].size() < 4)
                return false;
        return true;
    };
    // A silent node would otherwise keep the loop going for ever. The steady clock is used so that
    // a change of the system time cannot shorten or stretch the limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!enough() && std::chrono::steady_clock::now() < end)
        for (DataSweep& sweep : base.getData())
            byNode[sweep.nodeAddress()].push_back(std::move(sweep));
    ASSERT_TRUE(enough());

    std::set<DataSweep::SamplingType> types;
    for (const auto& [address, sweeps] : byNode)
    {
        SCOPED_TRACE(address);
        const auto found = expected.find(address);
        // Catches sweeps from an address that was not asked for. It must stop the test, because
        // found is dereferenced below.
        ASSERT_NE(found, expected.end()) << "sweeps of a node without a mode";
        for (const DataSweep& sweep : sweeps)
        {
            EXPECT_EQ(sweep.samplingType(), found->second.samplingType);
            found->second.check(sweep);
            types.insert(sweep.samplingType());
        }
    }
    // The table names seven different sampling types; fewer here would mean one of them was not
    // seen.
    EXPECT_EQ(types.size(), 7u);
    EXPECT_EQ(base.droppedPackets(), DroppedPackets{});

    // Synchronised sweeps carry the node's times: 8 Hz, one period per tick.
    for (uint32_t address : {402u, 406u, 412u, 422u, 424u, 429u})
    {
        SCOPED_TRACE(address);
        const std::vector<DataSweep>& sweeps = byNode[address];
        // The gap is multiplied by the tick difference, so a skipped tick is allowed: ticks 3 and
        // 5 must lie 250,000,000 ns apart.
        for (std::size_t i = 1; i < sweeps.size(); ++i)
            EXPECT_EQ(sweeps[i].timestamp().nanoseconds() - sweeps[i - 1].timestamp().nanoseconds(),
                      (sweeps[i].tick() - sweeps[i - 1].tick()) * period8Hz);
    }
    const std::vector<DataSweep>& events = byNode[408];
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_EQ(events[i].timestamp().nanoseconds() - events[i - 1].timestamp().nanoseconds(),
                  (events[i].tick() - events[i - 1].tick()) * period8Hz);
}

// Counts lines that begin with the marker: rfind with position 0 can match only at the start of a
// line. A file that cannot be opened gives 0.
std::size_t damagedInLog(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::size_t count = 0;
    while (std::getline(file, line))
        count += line.rfind("# damaged", 0) == 0;
    return count;
}

TEST(DataPacketTypesSimulatorTest, DamagedFramesAreCountedAsTheSimulatorLogsThem)
{
    // Declared before the process and the connection, so it is destroyed last and the log's folder
    // outlives the process that writes there.
    testsupport::TempFolder folder;
    const std::string log = (folder.path / "sim.log").string();
    testsupport::DevsimProcess sim({"basestation", "--tcp", "0", "--log", log, "--framing", "mixed", "--node",
                                    "501:math:rate=108:bad=4", "--node", "502:roller:rate=108:bad=3", "--node",
                                    "503:diagnostic:rate=108:framing=3:bad=5"});
    BaseStation base(Connection::TcpIp("127.0.0.1", sim.port()));
    std::size_t good = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (good < 200 && std::chrono::steady_clock::now() < end)
        good += base.getData().size();
    ASSERT_GE(good, 200u);

    // The simulator keeps sending: wait until the counts have caught up with what the log held at one moment
    // (chasing a log that grows meanwhile loses on a slow machine).
    const auto counted = [&] { return base.droppedPackets().total(); };
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Read once, before the loop, as a fixed target.
    const std::size_t logged = damagedInLog(log);
    while (counted() < logged && std::chrono::steady_clock::now() < settled)
        base.getData();
    // The snapshot must be taken before the log is read again. With 40 lines logged at first, 42
    // frames counted and 43 lines at the end, 40 <= 42 <= 43 holds.
    const DroppedPackets dropped = base.droppedPackets();
    EXPECT_GE(logged, 30u);
    // Frames logged after the count was read may still be on their way; none is counted that was not logged.
    EXPECT_LE(dropped.total(), damagedInLog(log));
    EXPECT_GE(dropped.total(), logged);
    // Damage must show up both as bad checksums and as failed packet checks. None of it may get as
    // far as a decoding error or fill the buffer.
    EXPECT_GT(dropped.badChecksum, 0u);
    EXPECT_GT(dropped.failedCheck, 0u);
    EXPECT_EQ(dropped.decodeError, 0u);
    EXPECT_EQ(dropped.bufferOverflow, 0u);
}

} // namespace
