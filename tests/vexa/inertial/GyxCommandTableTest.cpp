// The command table: every command of the settings, system and GNSS commands has its row, and every
// row's layouts go through the wire table and come back unchanged.
#include "vexa/inertial/GyxCommandTable.h"
#include "vexa/core/ValueWire.h"
#include "vexa/inertial/GyxCommand.h"

#include <gtest/gtest.h>

#include <set>

using namespace vexa;

namespace
{

// A sample value of a code; varied by position so that swapped values would show.
Value sample(GyxCode code, std::size_t position)
{
    // Counting from 1 keeps the first number from being zero, a value that a reader which stored
    // nothing could also show.
    const auto n = static_cast<uint8_t>(position + 1);
    switch (code)
    {
    case GyxCode::f32:
        return Value(float(n) + 0.25f);
    case GyxCode::f64:
        return Value(double(n) * -1.5);
    case GyxCode::u8:
        return Value(uint8_t(n));
    case GyxCode::u16:
        return Value(uint16_t(0x0100 + n));
    case GyxCode::u32:
        return Value(uint32_t(0x01000000u + n));
    case GyxCode::flag:
        return Value(position % 2 == 0);
    case GyxCode::text:
        return Value(std::string(GyxWire::textLength, char('a' + n % 26)));
    case GyxCode::i8:
        return Value(int8_t(-n));
    case GyxCode::u64:
        return Value(uint64_t(0x0100000000000000ull + n));
    // block only marks where the repeated group goes and has no value of its own, so it falls to
    // the uint8 0 after the switch.
    case GyxCode::block:
        break;
    }
    return Value(uint8_t(0));
}

// Values for one pass of the shape, the block twice; a uint8 right before the block is its count.
GyxValues samples(const GyxShape& shape)
{
    constexpr uint8_t repetitions = 2;
    GyxValues values;
    for (GyxCode code : shape.values)
    {
        if (code != GyxCode::block)
        {
            values.push_back(sample(code, values.size()));
            continue;
        }
        // The uint8 was sampled like other values and must now hold the real repetition count, or
        // the reader would take the wrong number of groups. For the values u8, block and a block
        // of u8, u16, the result is 2, then 2, 0x0103, 4, 0x0105.
        if (!values.empty() && values.back().storedAs() == valueType_uint8)
            values.back() = Value(repetitions);
        // values.size() keeps growing across the passes, so the numbers of the second group differ
        // from the first's and a reader that returns one group twice fails.
        for (uint8_t i = 0; i < repetitions; ++i)
            for (GyxCode blockCode : shape.block)
                values.push_back(sample(blockCode, values.size()));
    }
    return values;
}

std::string idText(uint16_t id)
{
    // Six characters and the terminator need seven bytes, and a uint16_t can't print more than
    // four digits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", id);
    return text;
}

} // namespace

TEST(GyxCommandTable, EverySettingsSystemAndGnssCommandHasOneRow)
{
    struct Expected
    {
        uint16_t id;
        GyxFamily family;
        const char* name;
        uint8_t replyDescriptor;
    };
    using enum GyxFamily;
    // Each row gives the id, the family, the name in the table and the descriptor of the field
    // that carries the reply's data. The high byte of the id is the command's set. Two commands
    // may share a reply descriptor, as 0x0C38 and 0x0C39 do with 0x9B, so the descriptor can't be
    // used to tell which command was sent.
    const Expected commands[] = {
        // Sensor settings.
        {0x0C35, settings, "AHRSSignalConditioningSettings", 0x86},
        {0x0C37, settings, "AccelBias", 0x9A},
        {0x0C38, settings, "GyroBias", 0x9B},
        {0x0C39, settings, "CaptureGyroBias", 0x9B},
        {0x0C3A, settings, "MagnetometerHardIronOffset", 0x9C},
        {0x0C3B, settings, "MagnetometerSoftIronMatrix", 0x9D},
        {0x0C3E, settings, "ConingAndScullingEnable", 0x9E},
        {0x0C40, settings, "UARTBaudRate", 0x87},
        {0x0C50, settings, "AdvancedLowPassFilterSettings", 0x8B},
        {0x0C51, settings, "ComplementaryFilterSettings", 0x97},
        // Estimation filter.
        {0x0D10, settings, "VehicleDynamicsMode", 0x80},
        {0x0D14, settings, "EstimationControlFlags", 0x84},
        {0x0D15, settings, "GNSS_SourceControl", 0x86},
        {0x0D16, settings, "ExternalGNSSUpdate", 0x00},
        {0x0D18, settings, "HeadingUpdateControl", 0x87},
        {0x0D26, settings, "SetReferencePosition", 0x90},
        {0x0D27, settings, "MagnetometerCaptureAutoCalibration", 0xF1},
        {0x0D52, settings, "FilterInitializationConfig", 0xD2},
        {0x0D43, settings, "DeclinationSource", 0xB2},
        {0x0D4C, settings, "InclinationSource", 0xBC},
        {0x0D4D, settings, "MagneticFieldMagnitudeSource", 0xBD},
        // Ids chosen at construction.
        {0x0C34, uint8Command, "GPSDynamicsMode", 0x92},
        {0x0C60, uint8Command, "DeviceDataStreamFormat", 0x88},
        {0x0C61, uint8Command, "DevicePowerStates", 0x89},
        {0x0D41, uint16Command, "EnableDisableMeasurements", 0xB0},
        {0x0D29, floatCommand, "PressureAltitudeNoiseStandardDeviation", 0x94},
        {0x0D2C, matrixCommand, "SoftIronMatrixProcessNoise", 0x97},
        {0x0D1A, vectorCommand, "AccelerometerNoiseStandardDeviation", 0x89},
        {0x0D1B, vectorCommand, "GyroscopeNoiseStandardDeviation", 0x8A},
        {0x0D1C, vectorCommand, "AccelerometerBiasModelParameters", 0x8B},
        {0x0D1D, vectorCommand, "GyroscopeBiasModelParameters", 0x8C},
        {0x0D28, vectorCommand, "GravityNoiseStandardDeviation", 0x93},
        {0x0D2A, vectorCommand, "GravityNoiseMinimum", 0x95},
        {0x0D2B, vectorCommand, "HardIronOffsetProcessNoise", 0x96},
        {0x0D42, vectorCommand, "MagnetometerNoiseStandardDeviation", 0xB1},
        {0x0D44, adaptiveMeasurement, "GravityMagnitudeErrorAdaptiveMeasurement", 0xB3},
        {0x0D45, adaptiveMeasurement, "MagnetometerMagnitudeErrorAdaptiveMeasurement", 0xB4},
        {0x0D46, adaptiveMeasurement, "MagnetometerDipAngleErrorAdaptiveMeasurement", 0xB5},
        // Interface, communication mode, time and status.
        {0x7F02, builder, "Interface Control", 0x82},
        {0x7F10, builder, "Communication Mode", 0x90},
        {0x0172, builder, "GPSTimeUpdate", 0x00},
        {0x1102, builder, "Displacement Output Data Rate", 0x82},
        {0x1104, builder, "Device Time", 0x82},
        {0x0F01, builder, "Get RTK Device Status Flags", 0x81},
        // GNSS constellations and SBAS.
        {0x0C21, settings, "GNSS_ConstellationSettings", 0xA0},
        {0x0C22, settings, "SBASSettings", 0xA1},
    };
    std::set<uint16_t> seen;
    for (const Expected& command : commands)
    {
        EXPECT_TRUE(seen.insert(command.id).second) << idText(command.id);
        const GyxCommandRow* row = findGyxCommand(command.id);
        // ASSERT ends the test here, since the checks below go through the pointer.
        ASSERT_NE(row, nullptr) << idText(command.id);
        EXPECT_EQ(row->family, command.family) << idText(command.id);
        EXPECT_STREQ(row->name, command.name);
        EXPECT_EQ(row->replyDescriptor, command.replyDescriptor) << idText(command.id);
        // Unknown to the generic command, as before: its own tables never named these ids.
        EXPECT_EQ(row->genericName, nullptr) << idText(command.id);
    }
    // Adds, for each row, how many rows have its id. With unique ids each adds 1 and the sum is
    // the size of the table; one id held by two rows would add 2 twice, 4 where 2 is right.
    std::size_t rows = 0;
    for (const GyxCommandRow& row : gyxCommandTable())
        rows += std::count_if(gyxCommandTable().begin(), gyxCommandTable().end(),
                              [&](const GyxCommandRow& other) { return other.id == row.id; });
    EXPECT_EQ(rows, gyxCommandTable().size()); // every id once
    EXPECT_EQ(findGyxCommand(0x0C99), nullptr);
    // The generic command's 51 names are rows too.
    EXPECT_EQ(std::count_if(gyxCommandTable().begin(), gyxCommandTable().end(),
                            [](const GyxCommandRow& row) { return row.genericName != nullptr; }),
              51);
}

TEST(GyxCommandTable, EveryLayoutRoundTripsThroughTheWireTable)
{
    for (const GyxCommandRow& row : gyxCommandTable())
    {
        // Request, query and reply can have different layouts, so all three go through. An empty
        // one must write no bytes and read back as no values.
        for (const GyxShape& shape : {row.requestShape(), row.queryShape(), row.replyShape()})
        {
            const GyxValues written = samples(shape);
            ByteStream bytes;
            ASSERT_NO_THROW(GyxWire::write(bytes, shape, written)) << idText(row.id);
            DataBuffer buffer(bytes);
            GyxValues read;
            ASSERT_NO_THROW(GyxWire::read(buffer, shape, read)) << idText(row.id);
            // Leftover bytes would mean that the reader follows the layout differently from the
            // writer, even when the values it did read agree.
            EXPECT_FALSE(buffer.moreToRead()) << idText(row.id);
            ASSERT_EQ(read.size(), written.size()) << idText(row.id);
            for (std::size_t i = 0; i < read.size(); ++i)
            {
                // The stored types are compared first, since the comparison below is picked by the
                // type of the value that was read.
                ASSERT_EQ(read[i].storedAs(), written[i].storedAs()) << idText(row.id) << " value " << i;
                EXPECT_TRUE(valueWire(read[i].storedAs())->same(read[i], written[i]))
                    << idText(row.id) << " value " << i;
            }
        }
        // A row's facts agree with each other.
        if (row.replyData == GyxReplyData::none)
        {
            // A command whose reply carries no data can't have a reply layout.
            EXPECT_TRUE(row.reply.empty()) << idText(row.id);
        }
        if (row.reply.contains(GyxCode::block) || row.request.contains(GyxCode::block))
        {
            // Without a group layout the marker would expand to nothing, and the round trip above
            // would pass without testing it.
            EXPECT_FALSE(row.block.empty()) << idText(row.id);
        }
    }
}

TEST(GyxCommandTable, WritingRefusesValuesThatDoNotFollowTheLayout)
{
    const GyxShape shape{{GyxCode::u8, GyxCode::block}, {GyxCode::u8, GyxCode::u16}};
    ByteStream out;
    // A uint16 isn't accepted where the layout says u8, though the number 1 would fit: the stored
    // type decides, not the size of the number.
    EXPECT_THROW(GyxWire::write(out, shape, {Value(uint16_t(1))}), Error_BadDataType);
    EXPECT_THROW(GyxWire::write(out, shape, {Value(uint8_t(1)), Value(uint8_t(4))}), Error_BadDataType); // cut block
    EXPECT_THROW(GyxWire::write(out, {{GyxCode::u8}, {}}, {Value(uint8_t(1)), Value(uint8_t(2))}),
                 Error_BadDataType); // left over
    // The refused writes share one stream, so this shows that a refused write leaves no bytes
    // behind, not even those of a first value that fitted.
    EXPECT_TRUE(out.empty());
    // A shorter form stops at the end of its values.
    GyxWire::write(out, {{GyxCode::u8, GyxCode::f32}, {}}, {Value(uint8_t(2))});
    // The f32 has no value, so nothing is written for it, neither zeros nor an error.
    EXPECT_EQ(out.data(), Bytes{0x02});
}
