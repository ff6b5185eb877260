// Continuous built-in-test decoding of the PW7 and EY7 families: part and sub-records, the 25 flag tests
// bit by bit, the points with their channel names, the models without a decoder and short input.
#include "vexa/inertial/ContinuousBIT.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/inertial/GyxModel.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vexa;

namespace
{

// Big-endian bytes of the words.
Bytes wordBytes(const std::vector<uint32_t>& words)
{
    Bytes bytes;
    // The highest byte goes first, so 0x12003456 becomes 12 00 34 56. The shift must be signed, or
    // the loop's end condition would never be false.
    for (const uint32_t word : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(word >> shift));
    return bytes;
}

// Pairs one flag function with the single bit that should raise it. The pointer is to a member of
// the base class, so the same row works on the decoder of either family.
struct FlagTest
{
    const char* name;
    bool (ContinuousBIT::*test)() const;
    int word; // 0 system, 1 IMU, 2 filter
    int bit;  // in the word
};

// From the flag meanings: general bits sit at 24-31 of their word, the IMU sensors at 8-23.
const FlagTest flagTests[] = {
    {"systemClockFailure", &ContinuousBIT::systemClockFailure, 0, 24 + 0},
    {"powerFault", &ContinuousBIT::powerFault, 0, 24 + 1},
    {"firmwareFault", &ContinuousBIT::firmwareFault, 0, 24 + 4},
    {"timingOverload", &ContinuousBIT::timingOverload, 0, 24 + 5},
    {"bufferOverrun", &ContinuousBIT::bufferOverrun, 0, 24 + 6},
    {"imuClockFault", &ContinuousBIT::imuClockFault, 1, 24 + 0},
    {"imuCommunicationFault", &ContinuousBIT::imuCommunicationFault, 1, 24 + 1},
    {"imuTimingOverrun", &ContinuousBIT::imuTimingOverrun, 1, 24 + 2},
    {"imuCalibrationErrorAccel", &ContinuousBIT::imuCalibrationErrorAccel, 1, 24 + 4},
    {"imuCalibrationErrorGyro", &ContinuousBIT::imuCalibrationErrorGyro, 1, 24 + 5},
    {"imuCalibrationErrorMag", &ContinuousBIT::imuCalibrationErrorMag, 1, 24 + 6},
    {"imuAccelGeneralFault", &ContinuousBIT::imuAccelGeneralFault, 1, 8 + 8},
    {"imuAccelOverrange", &ContinuousBIT::imuAccelOverrange, 1, 8 + 9},
    {"imuAccelSelfTestFail", &ContinuousBIT::imuAccelSelfTestFail, 1, 8 + 10},
    {"imuGyroGeneralFault", &ContinuousBIT::imuGyroGeneralFault, 1, 8 + 12},
    {"imuGyroOverrange", &ContinuousBIT::imuGyroOverrange, 1, 8 + 13},
    {"imuGyroSelfTestFail", &ContinuousBIT::imuGyroSelfTestFail, 1, 8 + 14},
    {"imuMagGeneralFault", &ContinuousBIT::imuMagGeneralFault, 1, 8 + 0},
    {"imuMagOverrange", &ContinuousBIT::imuMagOverrange, 1, 8 + 1},
    {"imuMagSelfTestFail", &ContinuousBIT::imuMagSelfTestFail, 1, 8 + 2},
    {"imuPressureGeneralFault", &ContinuousBIT::imuPressureGeneralFault, 1, 8 + 4},
    {"imuPressureOverrange", &ContinuousBIT::imuPressureOverrange, 1, 8 + 5},
    {"imuPressureSelfTestFail", &ContinuousBIT::imuPressureSelfTestFail, 1, 8 + 6},
    {"filterTimingOverrun", &ContinuousBIT::filterTimingOverrun, 2, 24 + 2},
    {"filterTimingUnderrun", &ContinuousBIT::filterTimingUnderrun, 2, 24 + 3},
};

// "name=value" of each point, in order.
std::vector<std::string> describe(const std::vector<GyxDataPoint>& points)
{
    std::vector<std::string> described;
    for (const GyxDataPoint& point : points)
    {
        // These two checks hold for every point, so they are made here and not repeated in each
        // expected row.
        EXPECT_EQ(point.field(), GyxTypes::SYSTEM_BUILT_IN_TEST);
        EXPECT_FALSE(point.hasValidFlag());
        // A point reads as qualifier, channel name, type number and value. Reading through
        // as_uint32 lets booleans share the format, with true shown as 1.
        described.push_back(std::to_string(point.qualifier()) + " " + point.channelName() + " " +
                            std::to_string(point.storedAs()) + "=" + std::to_string(point.as_uint32()));
    }
    return described;
}

// Builds the expected text in the same format as describe, adding the common builtInTest_ prefix.
// Change both together.
std::string row(int qualifier, const std::string& name, ValueType type, uint32_t value)
{
    return std::to_string(qualifier) + " builtInTest_" + name + " " + std::to_string(type) + "=" +
           std::to_string(value);
}

} // namespace

TEST(ContinuousBIT, EveryFlagTestReadsExactlyItsBitInBothFamilies)
{
    // The loop below can only check rows that exist, so a row lost from the table would go
    // unnoticed without this count.
    ASSERT_EQ(std::size(flagTests), 25u);
    for (const bool ey7 : {false, true})
        for (int word = 0; word < 3; ++word)
            for (int bit = 0; bit < 32; ++bit)
            {
                // EY7 data has a fourth word, which stays zero here because no row of the table
                // refers to it.
                std::vector<uint32_t> words(ey7 ? 4 : 3, 0);
                // One bit at a time over 96 positions for each family. On a bit that no row names,
                // all the flag functions must return false, which also catches a function that
                // reads too wide a mask.
                words[word] = 1u << bit;
                const Bytes bytes = wordBytes(words);
                // The two make_unique calls return unrelated types. Converting the first to a base
                // class pointer gives the conditional expression a common type that the second can
                // convert to.
                const std::unique_ptr<ContinuousBIT> decoder =
                    ey7 ? std::unique_ptr<ContinuousBIT>(std::make_unique<EY7ContinuousBIT>(bytes))
                        : std::make_unique<PW7ContinuousBIT>(bytes);
                for (const FlagTest& flag : flagTests)
                    EXPECT_EQ((decoder.get()->*flag.test)(), flag.word == word && flag.bit == bit)
                        << flag.name << (ey7 ? " EY7" : " PW7") << " word " << word << " bit " << bit;
            }
}

TEST(ContinuousBIT, SubRecordsSplitTheWords)
{
    // System general 0x12: power and firmware faults only.
    const PW7ContinuousBIT system(wordBytes({0x12000000, 0, 0}));
    // The general value is the top byte of the word. 0x12 has bits 1 and 4 set, which are word
    // bits 25 and 28.
    EXPECT_EQ(system.system().general().value, 0x12u);
    EXPECT_TRUE(system.powerFault());
    EXPECT_TRUE(system.firmwareFault());
    EXPECT_FALSE(system.systemClockFailure());
    EXPECT_FALSE(system.timingOverload());
    EXPECT_FALSE(system.bufferOverrun());

    // IMU word with bits 16 and 0: sensors 0x0100 (accelerometer fault) and, on PW7, the factory bits.
    const PW7ContinuousBIT imu(wordBytes({0, 0x00010001, 0}));
    // Sensors are bits 8 to 23, so word bit 16 appears as bit 8 of the value, 0x0100. Bit 0 lies
    // below that range and shows up only in the factory bits.
    EXPECT_EQ(imu.imu().sensors().value, 0x0100u);
    EXPECT_TRUE(imu.imuAccelGeneralFault());
    EXPECT_TRUE(imu.imu().factoryBits());
    EXPECT_EQ(imu.imu().general().value, 0u);

    // A low half of 0xFF01 is the system process value: every PW7 process flag (0x0100 to 0x8000) set.
    const PW7ContinuousBIT process(wordBytes({0xFF01, 0, 0}));
    // The process value is the low 16 bits, taken without a shift.
    EXPECT_EQ(process.system().process().value, 0xFF01u);
    EXPECT_EQ(process.system().process().value & 0xFF00u, 0xFF00u);

    // Each word has a different pattern, so a sub-record reading the wrong word or the wrong shift
    // cannot match by chance. In the last word 0x7F is the top byte and 0xBEEF sits in bits 8 to
    // 23; 0x5A00C300 splits the same way into 0x5A and 0x00C3.
    const EY7ContinuousBIT ey7(wordBytes({0xA5000000, 0x5A00C300, 0x0C000000, 0x7FBEEF00}));
    EXPECT_EQ(ey7.system().general().value, 0xA5u);
    EXPECT_EQ(ey7.imu().general().value, 0x5Au);
    EXPECT_EQ(ey7.imu().sensors().value, 0x00C3u);
    EXPECT_EQ(ey7.filter().general().value, 0x0Cu);
    EXPECT_EQ(ey7.gnss().general().value, 0x7Fu);
    EXPECT_EQ(ey7.gnss().receivers().value, 0xBEEFu);
}

TEST(ContinuousBIT, PointsByModelWithQualifiersNamesAndTypes)
{
    // The second word, 0x7800ABC1, gives 0x78 for general, 0x00AB for the sensors and a low byte
    // of 0xC1 that makes the factory bits true.
    const Bytes pw7Bytes = wordBytes({0x12003456, 0x7800ABC1, 0x05000000});
    const std::vector<std::string> pw7{
        row(248, "system_bitGeneral", valueType_uint8, 0x12), row(249, "system_bitProcess", valueType_uint16, 0x3456),
        row(250, "imu_bitGeneral", valueType_uint8, 0x78),    row(251, "imu_bitSensors", valueType_uint16, 0x00AB),
        row(252, "imu_bitFactoryBits", valueType_bool, 1),    row(253, "filter_bitGeneral", valueType_uint8, 0x05)};
    // The four PW7 models share one layout, so the same bytes must give the same points for each
    // of them.
    for (const GyxModels::NodeModel model : {GyxModels::node_opx_pw7_ahrs, GyxModels::node_opx_pw7_ar,
                                             GyxModels::node_opx_pw7_ins, GyxModels::node_opx_pw7_gnss_ins})
        EXPECT_EQ(describe(ContinuousBIT::decodeForModel(pw7Bytes, model)), pw7) << model;

    // The fifth word is surplus and must not produce a point. EY7 has no factory bits point, so
    // its qualifiers go from 251 to 253, and 254 and 255 carry the GNSS word.
    const Bytes ey7Bytes = wordBytes({0x01000002, 0x03000400, 0x05000000, 0x06000700, 0xFFFFFFFF});
    EXPECT_EQ(describe(ContinuousBIT::decodeForModel(ey7Bytes, GyxModels::node_opx_ey7)),
              (std::vector<std::string>{
                  row(248, "system_bitGeneral", valueType_uint8, 1), row(249, "system_bitProcess", valueType_uint16, 2),
                  row(250, "imu_bitGeneral", valueType_uint8, 3), row(251, "imu_bitSensors", valueType_uint16, 4),
                  row(253, "filter_bitGeneral", valueType_uint8, 5), row(254, "gnss_bitGeneral", valueType_uint8, 6),
                  row(255, "gnss_bitReceivers", valueType_uint16, 7)}));

    // The JP7 models, other families and unknown models have no decoder, whatever the bytes.
    for (const int32_t base :
         {int32_t{GyxModels::node_opx_jp7_ins}, int32_t{GyxModels::node_opx_jp7_ahrs},
          int32_t{GyxModels::node_opx_jp7_ar}, int32_t{GyxModels::node_opx_rtk}, GyxModel("9990-0001").baseNumber(), 0})
    {
        EXPECT_TRUE(ContinuousBIT::decodeForModel(ey7Bytes, base).empty()) << base;
        // An empty buffer must not throw here, which means that the model is checked before any
        // byte is read.
        EXPECT_TRUE(ContinuousBIT::decodeForModel(Bytes{}, base).empty()) << base;
    }
}

TEST(ContinuousBIT, TooFewBytesRaiseTheBuffersOutOfRangeError)
{
    // One byte short of the three words PW7 needs: two reads succeed and the third has only three
    // bytes left.
    const Bytes eleven(11, 0xFF);
    // A plain try block is used because the message is compared as well as the type. Callers see
    // the buffer's own error, not one specific to this decoder.
    try
    {
        ContinuousBIT::decodeForModel(eleven, GyxModels::node_opx_pw7_ins);
        FAIL() << "no error";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "No data to read in buffer (read_uint32)");
    }
    // EY7 needs four words, so 15 bytes fail and 16 are exactly enough.
    EXPECT_THROW(ContinuousBIT::decodeForModel(Bytes(15, 0), GyxModels::node_opx_ey7), std::out_of_range);
    EXPECT_NO_THROW(ContinuousBIT::decodeForModel(Bytes(16, 0), GyxModels::node_opx_ey7));
}
