// Base-station features by model and firmware, the base-station transmit-power rule, and the device
// information they are decided from (read once, read again after a failure).
#include "vexa/wireless/BaseStationFeatures.h"
#include "vexa/core/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vexa;
using namespace vexa::WirelessModels;
using namespace vexa::WirelessTypes;

namespace
{

using Powers = BaseStationFeatures::TransmitPowerList;

// Inputs for one base station. The defaults put a 200-series model exactly on 5.39166, the first
// firmware in the table below at which that series sweeps, so a test only sets what it wants to
// vary.
struct Device
{
    BaseModel model = kivoBase_200;
    Version firmware{5, 39166, 0};
    RegionCode region = region_usa;
    WirelessProtocol zynt = WirelessProtocol::buildProtocolRevision3();
};

// Wraps the device in the four read callbacks the information object asks. Each lambda holds its
// own copy, so the result outlives the argument, and later changes to the device are seen only by
// calling this again. The protocol argument is ignored: the same table answers for either
// protocol.
BaseStationDeviceInfo infoOf(const Device& device)
{
    return BaseStationDeviceInfo({[device] { return device.firmware; }, [device] { return device.model; },
                                  [device] { return device.region; }, [device](CommProtocol) { return device.zynt; }});
}

std::unique_ptr<BaseStationFeatures> featuresOf(const Device& device)
{
    return BaseStationFeatures::create(infoOf(device));
}

// Checks sweep support on both sides of each firmware limit. The usb base changes at 4.30448, and
// 4.30447.9 still counts as below because the last part cannot make up for the middle one. The
// 200-series and kivo_2000 change at 5.39166 and gain the custom sweep at the same point. The two
// models that never sweep are given 9.0, above both limits, so that the model alone decides.
TEST(BaseStationFeaturesTest, ModelAndFirmwareEdgeCases)
{
    struct Case
    {
        const char* name;
        BaseModel model;
        Version firmware;
        bool rfSweep;
        bool customRfSweep;
        uint8_t buttons;
        uint8_t analogPorts;
    };
    const Case cases[] = {
        {"analog base: buttons and ports", kivoBase_101_analog, Version(4, 30448, 0), true, false, 2, 8},
        {"rs232 base", kivoBase_102_rs232, Version(4, 30448, 0), true, false, 0, 0},
        {"usb base at the sweep firmware", kivoBase_104_usb, Version(4, 30448, 0), true, false, 0, 0},
        {"usb base just below it", kivoBase_104_usb, Version(4, 30447, 9), false, false, 0, 0},
        {"kivo_1000 never sweeps", kivo_1000, Version(9, 0, 0), false, false, 0, 0},
        {"kivo_1500 never sweeps", kivo_1500, Version(9, 0, 0), false, false, 0, 0},
        {"200-series below 5.39166", kivoBase_200, Version(5, 39165, 0), false, false, 0, 0},
        {"200-series at 5.39166", kivoBase_200, Version(5, 39166, 0), true, true, 0, 0},
        {"200-series legacy number", kivoBase_200_legacy, Version(5, 39166, 0), true, true, 0, 0},
        {"200-series external antenna", kivoBase_200_extAntenna, Version(5, 39165, 9), false, false, 0, 0},
        {"utz_104 is 200-series", utz_104, Version(5, 39166, 0), true, true, 0, 0},
        {"kivo_2000 below 5.39166", kivo_2000, Version(5, 39165, 0), false, false, 0, 0},
        {"kivo_2000 at 5.39166", kivo_2000, Version(5, 39166, 0), true, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Device device;
        device.model = c.model;
        device.firmware = c.firmware;
        const auto features = featuresOf(device);
        EXPECT_EQ(features->supportsRfSweepMode(), c.rfSweep);
        EXPECT_EQ(features->supportsCustomRfSweepMode(), c.customRfSweep);
        EXPECT_EQ(features->buttonCount(), c.buttons);
        // The yes-or-no answers must follow from the counts, so a model cannot report buttons or
        // analog pairing with a count of zero.
        EXPECT_EQ(features->supportsButtons(), c.buttons > 0);
        EXPECT_EQ(features->analogPortCount(), c.analogPorts);
        EXPECT_EQ(features->supportsAnalogPairing(), c.analogPorts > 0);
    }
}

// Walks one usb model across the major versions. Going from 3.9 to 4.0 turns on the three
// capabilities together and raises the top power in the USA from 16 to 20 dBm. Going from 4.99 to
// 5.0 only adds the second protocol.
TEST(BaseStationFeaturesTest, FirmwareCapabilitiesAndProtocols)
{
    struct Case
    {
        Version firmware;
        bool current; // new transmit powers, radio reset, extended EEPROM
        std::vector<CommProtocol> protocols;
        TransmitPower maxUsa;
    };
    const Case cases[] = {
        {Version(3, 9, 0), false, {commProtocol_zynt}, power_dBm16},
        {Version(4, 0, 0), true, {commProtocol_zynt}, power_dBm20},
        {Version(4, 99, 0), true, {commProtocol_zynt}, power_dBm20},
        {Version(5, 0, 0), true, {commProtocol_zynt, commProtocol_zyntPlus}, power_dBm20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.firmware.str());
        Device device;
        device.model = kivoBase_104_usb;
        device.firmware = c.firmware;
        const auto features = featuresOf(device);
        EXPECT_EQ(features->supportsNewTransmitPowers(), c.current);
        EXPECT_EQ(features->supportsResetRadio(), c.current);
        EXPECT_EQ(features->supportsExtendedEeprom(), c.current);
        // The vectors are compared element by element, so the order of the protocols matters as
        // well as their presence.
        EXPECT_EQ(features->commProtocols(), c.protocols);
        // A second entry in the expected list is always commProtocol_zyntPlus, which lets the list
        // size stand for its support.
        EXPECT_EQ(features->supportsCommProtocol(commProtocol_zyntPlus), c.protocols.size() == 2);
        EXPECT_TRUE(features->supportsCommProtocol(commProtocol_zynt));
        EXPECT_EQ(features->maxTransmitPower(region_usa, commProtocol_zynt), c.maxUsa);
        EXPECT_EQ(features->minTransmitPower(region_usa, commProtocol_zynt), power_dBm0);
    }
}

// Model and firmware stay the same and only the protocol table changes, so the answer has to come
// from that table. Features are built afresh for each half because the callbacks hold a copy of
// the device.
TEST(BaseStationFeaturesTest, BeaconStatusFollowsTheZyntTable)
{
    Device device;
    device.zynt = WirelessProtocol::buildBaseProtocol();
    EXPECT_FALSE(featuresOf(device)->supportsBeaconStatus());
    device.zynt = WirelessProtocol::buildProtocolRevision1();
    EXPECT_TRUE(featuresOf(device)->supportsBeaconStatus());
}

// An unsupported model must be refused while the features are being built, before a capability is
// asked for. One case is a named model and the other a number cast to the enum; both must appear
// in the message as plain numbers.
TEST(BaseStationFeaturesTest, ModelsWithoutAFeatureClassAreRefused)
{
    for (const uint32_t model : {uint32_t(kivoBase_mini), uint32_t(99900001)})
    {
        Device device;
        device.model = static_cast<BaseModel>(model);
        try
        {
            featuresOf(device);
            ADD_FAILURE() << model;
        }
        catch (const Error_NotSupported& error)
        {
            EXPECT_EQ(std::string(error.what()),
                      "The BaseStation model (" + std::to_string(model) + ") is not supported by VEXA.");
        }
    }
}

// Checks the static rule by region, model, firmware and protocol, then the features that apply it.
// Lists run from the highest power to the lowest, and the comparison depends on that order. Japan
// is the region where model and protocol matter: the usb base gets 10 and 5 dBm, while the
// 200-series gets 16, 11 and 5 on zynt but 11, 5 and 0 on zynt+.
TEST(BaseStationFeaturesTest, TransmitPowerRule)
{
    struct Case
    {
        const char* name;
        RegionCode region;
        BaseModel model;
        Version firmware;
        CommProtocol protocol;
        Powers powers;
    };
    // 4.0 is the first firmware with the 20 dBm setting and 3.9 lies just below it. In the USA
    // rows that is the whole difference; the utz_104 row in Japan uses the old one and still
    // expects the full 200-series list.
    const Version current(4, 0, 0);
    const Version old(3, 9, 0);
    const Case cases[] = {
        {"europe",
         region_europeanUnion,
         kivoBase_200,
         current,
         commProtocol_zynt,
         {power_dBm10, power_dBm5, power_dBm0}},
        {"other", region_other, kivoBase_104_usb, old, commProtocol_zynt, {power_dBm10, power_dBm5, power_dBm0}},
        {"china", region_china, kivoBase_200, current, commProtocol_zyntPlus, {power_dBm10, power_dBm5, power_dBm0}},
        {"australia",
         region_australia_newzealand,
         kivo_1000,
         current,
         commProtocol_zynt,
         {power_dBm10, power_dBm5, power_dBm0}},
        {"singapore", region_singapore, kivo_2000, current, commProtocol_zynt, {power_dBm10, power_dBm5, power_dBm0}},
        {"japan, usb base", region_japan, kivoBase_104_usb, current, commProtocol_zynt, {power_dBm10, power_dBm5}},
        {"japan, 200-series, zynt",
         region_japan,
         kivoBase_200,
         current,
         commProtocol_zynt,
         {power_dBm16, power_dBm11, power_dBm5}},
        {"japan, 200-series, zynt+",
         region_japan,
         kivoBase_200,
         current,
         commProtocol_zyntPlus,
         {power_dBm11, power_dBm5, power_dBm0}},
        {"japan, utz_104", region_japan, utz_104, old, commProtocol_zynt, {power_dBm16, power_dBm11, power_dBm5}},
        {"japan, kivo_2000",
         region_japan,
         kivo_2000,
         current,
         commProtocol_zyntPlus,
         {power_dBm11, power_dBm5, power_dBm0}},
        {"usa, current firmware",
         region_usa,
         kivoBase_104_usb,
         current,
         commProtocol_zynt,
         {power_dBm20, power_dBm16, power_dBm10, power_dBm5, power_dBm0}},
        {"usa, old firmware",
         region_usa,
         kivoBase_104_usb,
         old,
         commProtocol_zynt,
         {power_dBm16, power_dBm10, power_dBm5, power_dBm0}},
        {"region 12",
         static_cast<RegionCode>(12),
         kivoBase_200,
         current,
         commProtocol_zyntPlus,
         {power_dBm20, power_dBm16, power_dBm10, power_dBm5, power_dBm0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BaseStationFeatures::transmitPowersForBaseStation(c.region, c.model, c.firmware, c.protocol),
                  c.powers)
            << c.name;

    // The features answer for their own region.
    Device device;
    // Model and firmware keep their defaults, so this is a 200-series base and the Japanese lists
    // for that series apply.
    device.region = region_japan;
    const auto features = featuresOf(device);
    EXPECT_EQ(features->transmitPowers(commProtocol_zynt), (Powers{power_dBm16, power_dBm11, power_dBm5}));
    // 16 dBm is in the zynt list but not in the zynt+ list, so the protocol has to be passed
    // through to the rule.
    EXPECT_TRUE(features->supportsTransmitPower(power_dBm16, commProtocol_zynt));
    EXPECT_FALSE(features->supportsTransmitPower(power_dBm16, commProtocol_zyntPlus));
    // The maximum and minimum are the two ends of the zynt+ list 11, 5, 0.
    EXPECT_EQ(features->maxTransmitPower(region_japan, commProtocol_zyntPlus), power_dBm11);
    EXPECT_EQ(features->minTransmitPower(region_japan, commProtocol_zyntPlus), power_dBm0);
}

// Follows the number of firmware reads: the first fails and is counted, the second succeeds, and
// all later questions are answered from the kept value, so the total stays at 2. A failure must
// not be kept as if it were an answer.
TEST(BaseStationFeaturesTest, DeviceInformationIsReadOnceAndAgainAfterAFailure)
{
    int firmwareReads = 0;
    bool firmwareFails = true;
    // The firmware callback captures by reference, so the test can switch the failure off after
    // the information object exists. The counter and the flag therefore have to outlive the reads.
    BaseStationDeviceInfo info({[&]
                                {
                                    // Counted before the throw, so that failed attempts show in
                                    // the total.
                                    ++firmwareReads;
                                    if (firmwareFails)
                                        throw Error_Communication("no answer");
                                    return Version(4, 0, 0);
                                },
                                [] { return kivoBase_104_usb; }, [] { return region_usa; },
                                [](CommProtocol) { return WirelessProtocol::buildProtocolRevision1(); }});
    // The firmware read still fails at this point, so building the features has to succeed without
    // asking for it. The first question that needs the firmware is what triggers the read.
    const auto features = BaseStationFeatures::create(info);
    EXPECT_THROW(features->supportsExtendedEeprom(), Error_Communication);
    firmwareFails = false;
    EXPECT_TRUE(features->supportsExtendedEeprom());
    EXPECT_TRUE(features->supportsResetRadio());
    // A copy of the information shares what was read.
    const BaseStationDeviceInfo copy = info;
    // The copy is made from info, not from the features, so this also shows that the features kept
    // what they read in the state they share with info.
    EXPECT_EQ(copy.firmwareVersion(), Version(4, 0, 0));
    EXPECT_EQ(firmwareReads, 2);

    try
    {
        // The callback would return a table for any protocol, so the error has to come from the
        // information object checking the value itself.
        info.protocol(static_cast<CommProtocol>(2));
        ADD_FAILURE();
    }
    catch (const Error& error)
    {
        EXPECT_STREQ(error.what(), "Invalid CommProtocol (2)");
    }
}

} // namespace
