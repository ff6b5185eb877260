// The wireless vocabulary: conversions between codes, channel names, channel groups, legacy models and
// flash geometry.
#include "vexa/wireless/WirelessTypes.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/ChannelGroup.h"
#include "vexa/wireless/FlashInfo.h"
#include "vexa/wireless/WirelessChannel.h"
#include "vexa/wireless/WirelessModels.h"

#include <gtest/gtest.h>

using namespace vexa;
using namespace vexa::WirelessTypes;

namespace
{

// Each row fixes three independent answers for one data type code. Codes 16 and 255 expect the
// same result as code 0: two bytes, uint16, not calibrated.
TEST(WirelessTypesTest, DataTypes)
{
    const struct
    {
        uint32_t code;
        // The stored size, which need not match the width of the value type: code 9 takes three
        // bytes but is read as a uint32, and code 15 takes two bytes but yields a float.
        uint8_t bytes;
        ValueType type;
        // True for codes 2 and 15 alone. Code 8 is also a float and is not calibrated, so this
        // flag can't be derived from the value type.
        bool calibrated;
    } cases[] = {
        {0, 2, valueType_uint16, false},  {1, 2, valueType_uint16, false},   {2, 4, valueType_float, true},
        {3, 2, valueType_uint16, false},  {4, 4, valueType_uint32, false},   {5, 2, valueType_uint16, false},
        {7, 2, valueType_uint16, false},  {8, 4, valueType_float, false},    {9, 3, valueType_uint32, false},
        {10, 2, valueType_uint32, false}, {11, 3, valueType_int32, false},   {12, 2, valueType_int32, false},
        {13, 3, valueType_uint32, false}, {14, 2, valueType_uint32, false},  {15, 2, valueType_float, true},
        {16, 2, valueType_uint16, false}, {255, 2, valueType_uint16, false},
    };
    for (const auto& c : cases)
    {
        // Adds the code to a failure message, since the expectations below would otherwise not
        // tell which row broke.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(dataTypeSize(c.code), c.bytes);
        EXPECT_EQ(dataTypeToValueType(c.code), c.type);
        EXPECT_EQ(dataTypeInfo(c.code).calibrated, c.calibrated);
    }
}

TEST(WirelessTypesTest, Conversions)
{
    // The index is the code and the element its time, so code 4 gives 32 ms. Codes 9 and 10 both
    // give 120, and codes 0 and 13 both give 0, so a time can't always be turned back into one
    // code.
    const uint16_t settling[] = {0, 4, 8, 16, 32, 40, 50, 60, 101, 120, 120, 160, 200, 0};
    for (uint32_t code = 0; code < std::size(settling); ++code)
        EXPECT_EQ(settlingTimeMilliseconds(code), settling[code]) << code;

    // The rate halves with each step of these codes: 4096 Hz at 0, 4096 / 8 = 512 Hz at 3 and 4096
    // / 128 = 32 Hz at 7.
    EXPECT_EQ(dataloggingRateToSampleRate(0), sampleRate_4096Hz);
    EXPECT_EQ(dataloggingRateToSampleRate(3), sampleRate_512Hz);
    EXPECT_EQ(dataloggingRateToSampleRate(7), sampleRate_32Hz);
    // From 8 on the code is no longer translated but comes back as the sample rate itself, as 104
    // does below.
    EXPECT_EQ(dataloggingRateToSampleRate(8), 8u);
    EXPECT_EQ(dataloggingRateToSampleRate(104), 104u);
    EXPECT_EQ(sampleRateToDataloggingRate(sampleRate_512Hz), 3);
    // 16 Hz lies below the slowest translated rate, 32 Hz at code 7, so the sample rate value
    // passes through unchanged.
    EXPECT_EQ(sampleRateToDataloggingRate(sampleRate_16Hz), sampleRate_16Hz);

    EXPECT_EQ(legacyToTransmitPower(0x6407), power_dBm0);
    EXPECT_EQ(legacyToTransmitPower(0x640B), power_dBm5);
    EXPECT_EQ(legacyToTransmitPower(0x640F), power_dBm10);
    EXPECT_EQ(legacyToTransmitPower(0x6413), power_dBm16);
    // 12 is none of the four legacy words above, yet it converts too, so the function must accept
    // both forms.
    EXPECT_EQ(legacyToTransmitPower(12), power_dBm12);
    // Going to the legacy word and back must lose nothing for the four powers that have one.
    for (TransmitPower power : {power_dBm0, power_dBm5, power_dBm10, power_dBm16})
        EXPECT_EQ(legacyToTransmitPower(transmitPowerToLegacy(power)), power);
    try
    {
        transmitPowerToLegacy(power_dBm20);
        // Reached only if the call above didn't throw; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE();
    }
    catch (const Error& error)
    {
        EXPECT_STREQ(error.what(), "Attempting to convert a transmit power (20) without a legacy equivalent.");
    }

    EXPECT_EQ(derivedChannelBytes(5), 4);
    EXPECT_THROW(derivedChannelBytes(6), Error_NotSupported);
    try
    {
        // The cast makes a category outside the expected ones, to reach the error path. The text
        // comparison below is exact, including the space before the 7.
        derivedCategoryBytes(static_cast<DerivedCategory>(7));
        ADD_FAILURE();
    }
    catch (const Error_NotSupported& error)
    {
        EXPECT_STREQ(error.what(), "Invalid DerivedCategory ( 7)");
    }
    // Two rms channels at 4 bytes each make 8; the mean entry has an empty mask and adds nothing.
    EXPECT_EQ(derivedBytesPerSweep({{derivedCategory_rms, ChannelMask(0x0003)}, {derivedCategory_mean, ChannelMask()}}),
              8u);
    // One rms channel adds 4 bytes and three velocity channels add 12, which makes 16.
    EXPECT_EQ(derivedBytesPerSweep(
                  {{derivedCategory_rms, ChannelMask(0x0001)}, {derivedCategory_velocity, ChannelMask(0x0007)}}),
              16u);
}

TEST(WirelessTypesTest, FixedCodes)
{
    // These are literal numbers on purpose of comparison, so renumbering or reordering an
    // enumerator fails here even if the code still compiles.
    EXPECT_EQ(syncMode_continuous, 0x7400u);
    EXPECT_EQ(syncMode_burst, 0xF600u);
    EXPECT_EQ(button_disabled, 65535u);
    EXPECT_EQ(unit_strain_micro, 3u);
    EXPECT_EQ(unit_mass_tonne, 106u);
    EXPECT_EQ(filter_12_66hz, 12u);
    EXPECT_EQ(filter_33000hz, 33000u);
    // The number in a name is not reliably its code: this one is 135, while the 33000 Hz filter
    // above is 33000.
    EXPECT_EQ(range_125mV, 135u);
    EXPECT_EQ(range_invalid, 65535u);
    EXPECT_EQ(freq_26, 26u);
    EXPECT_EQ(chSetting_factoryEqType, 19u);
    EXPECT_EQ(microcontroller_18F67K90, 34u);
}

TEST(WirelessChannelTest, Names)
{
    // Mostly the first and last ids of each run, where an offset mistake would show. The
    // per-channel runs hold 16 ids, so ch1_rms at 143 puts ch1_peakToPeak at 159 and ch1_ips at
    // 175. Ids 0 and 244 lie outside the runs and get a name built from the id.
    const std::pair<uint32_t, const char*> names[] = {
        {1, "ch1"},
        {16, "ch16"},
        {17, "digital1"},
        {32, "digital16"},
        {33, "structuralHealth"},
        {34, "qelt_rawBase_mag1_x"},
        {57, "qelt_rawBase_mag8_z"},
        {58, "qelt_rawBase_gyro_x"},
        {61, "errorCode"},
        {62, "qelt_rawStrain_BL30"},
        {97, "qelt_rawStrain_AR0"},
        {98, "qelt_rawInertial_accel1"},
        {108, "qelt_rawInertial_gyroZ"},
        {109, "rawAngleStrain"},
        {110, "beaconEcho"},
        {111, "rfSweep"},
        {112, "diagnostic_state"},
        {121, "diagnostic_totalTx"},
        {125, "diagnostic_eventTriggerIndex"},
        {126, "qelt_axialLoadX"},
        {140, "qelt_temperature"},
        {141, "diagnostic_externalPower"},
        {142, "diagnostic_internalTemp"},
        {143, "ch1_rms"},
        {159, "ch1_peakToPeak"},
        {175, "ch1_ips"},
        {190, "ch16_ips"},
        {191, "ch1_crestFactor"},
        {207, "diagnostic_syncAttempts"},
        {210, "beaconConflict"},
        {211, "ch1_mean"},
        {226, "ch16_mean"},
        {227, "ch1_mmps"},
        {242, "ch16_mmps"},
        {243, "diagnostic_memoryFull"},
        {0, "unknown_0"},
        {244, "unknown_244"},
    };
    for (const auto& [id, name] : names)
        EXPECT_EQ(WirelessChannel::channelName(id), name) << id;

    const WirelessChannel strain(12, 12, chType_fullDifferential, "Strain");
    EXPECT_EQ(strain.description(), "Strain (ch12)");
    EXPECT_EQ(strain.name(), "ch12");
    // The resolution is an optional last argument and reads 0 when it is left out.
    EXPECT_EQ(strain.adcResolution(), 0);
    EXPECT_EQ(WirelessChannel(1, 1, chType_acceleration, "Acceleration X", 18).adcResolution(), 18);
}

TEST(ChannelGroupTest, NamesAndSettings)
{
    const EepromLocation inputRange(40, 150, valueType_uint16, "Input Range");
    const EepromLocation filter(41, 160, valueType_uint16, "Filter");
    // Filter is listed before input range here, while settings() is expected to return input range
    // first, so its order doesn't follow this list.
    const ChannelGroup::SettingsMap settings{{chSetting_filterSettlingTime, filter},
                                             {chSetting_inputRange, inputRange}};

    EXPECT_EQ(ChannelGroup(ChannelMask(0x0007), "Accel", settings).name(), "Accel (ch1-ch3)");
    EXPECT_EQ(ChannelGroup(ChannelMask(0x0002), "Temperature", settings).name(), "Temperature (ch2)");
    // Mask 0x0005 holds ch1 and ch3 but not ch2. The name shows just the lowest and highest
    // channel, so a gap is invisible in it.
    EXPECT_EQ(ChannelGroup(ChannelMask(0x0005), "Bridge", settings).name(), "Bridge (ch1-ch3)");
    EXPECT_EQ(ChannelGroup(ChannelMask(0x8000), "Last", settings).name(), "Last (ch16)");
    // With no channels the parenthesised part is dropped altogether.
    EXPECT_EQ(ChannelGroup(ChannelMask(), "None", settings).name(), "None");

    const ChannelGroup group(ChannelMask(0x0003), "Strain", settings);
    EXPECT_EQ(group.channels(), ChannelMask(0x0003));
    EXPECT_EQ(group.settings(), (std::vector<ChannelGroupSetting>{chSetting_inputRange, chSetting_filterSettlingTime}));
    // 160 is the second constructor argument of the filter location, not the first.
    EXPECT_EQ(group.eepromLocation(chSetting_filterSettlingTime).location(), 160);
    try
    {
        // The map has no gauge factor entry, so the lookup must throw rather than return a default
        // location.
        group.eepromLocation(chSetting_gaugeFactor);
        ADD_FAILURE();
    }
    catch (const Error_NotSupported& error)
    {
        EXPECT_STREQ(error.what(), "The requested setting is not supported for this ChannelGroup.");
    }
    const ChannelGroup copy = group;
    EXPECT_EQ(copy.name(), "Strain (ch1-ch2)");
}

TEST(WirelessModelsTest, LegacyCodes)
{
    EXPECT_EQ(WirelessModels::nodeFromLegacyModel(1201), WirelessModels::ostrel);
    EXPECT_EQ(WirelessModels::nodeFromLegacyModel(1227), WirelessModels::hulvar_pro);
    EXPECT_EQ(WirelessModels::nodeFromLegacyModel(1210), WirelessModels::darvo_legacy);
    // A number that is no known legacy code is returned as it came, so callers can pass current
    // model numbers through as well.
    EXPECT_EQ(WirelessModels::nodeFromLegacyModel(0x1234), 0x1234u);
    EXPECT_EQ(WirelessModels::baseFromLegacyModel(1303), WirelessModels::kivoBase_101_analog);
    EXPECT_EQ(WirelessModels::baseFromLegacyModel(1308), WirelessModels::kivoBase_104_usb);
    EXPECT_EQ(WirelessModels::baseFromLegacyModel(0xFFFF), 0xFFFFu);
}

TEST(FlashInfoTest, KnownFlashesAndTheZeroOfAnUnknownOne)
{
    const FlashInfo small = FlashInfo::fromFlashId(0);
    // The sizes nest evenly: 4,194,304 bytes are 64 blocks of 65,536, and each block is 256 pages
    // of 256.
    EXPECT_EQ(small.storageSize, 4'194'304u);
    EXPECT_EQ(small.blockSize, 65'536u);
    EXPECT_EQ(small.pageSize, 256u);
    EXPECT_EQ(small.fourthValue, 0xFFFFu);
    EXPECT_TRUE(small.known());
    EXPECT_EQ(FlashInfo(1).storageSize, 16'777'216u);

    // An unknown id doesn't throw but gives zero for all sizes, so code that divides by a block or
    // page size has to check known() first.
    const FlashInfo unknown(2);
    EXPECT_FALSE(unknown.known());
    EXPECT_EQ(unknown.storageSize, 0u);
    EXPECT_EQ(unknown.blockSize, 0u);
    EXPECT_EQ(unknown.pageSize, 0u);
    EXPECT_EQ(unknown.fourthValue, 0u);
}

} // namespace
