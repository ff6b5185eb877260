/*
 * Answers what a given base station can do, from its model, firmware version and region. create
 * picks the feature class for the model, and the base class supplies defaults that the model
 * classes override where they differ. Many answers are derived from others: button and analog
 * support follow from the counts, and the transmit power questions all end in
 * transmitPowersForBaseStation. Version thresholds are kept in one place at the top and compared
 * through firmwareAtLeast.
 */
#include "vexa/wireless/BaseStationFeatures.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/WirelessProtocol.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace vexa
{

namespace
{

using namespace WirelessTypes;
using namespace WirelessModels;

// First firmware with the sweep under the base class rule; some model classes below use the later
// custom-sweep version instead.
const Version firstRfSweep(4, 30448, 0);
const Version firstCustomRfSweep(5, 39166, 0);
// Shared threshold for the 20 dBm power list, the radio reset and the extended EEPROM, so changing
// it moves all three.
const Version firstCurrentFirmware(4, 0, 0);
const Version firstZyntPlus(5, 0, 0);

using Factory = std::function<std::unique_ptr<BaseStationFeatures>(const BaseStationDeviceInfo&)>;

// Wraps a constructor call in a common function type, so that different feature classes can stand
// in one table. The new object is handed over as a pointer to the base class.
template <typename Features> Factory make()
{
    return [](const BaseStationDeviceInfo& info) { return std::make_unique<Features>(info); };
}

struct FeatureClass
{
    BaseModel model;
    Factory factory;
};

// The table is built on first use, so it does not depend on the order in which global objects are
// set up. The array size must match the rows: a larger one would leave rows at the end with an
// empty factory.
const std::array<FeatureClass, 10>& featureClasses()
{
    static const std::array<FeatureClass, 10> classes{{
        {kivoBase_200_legacy, make<BaseStationFeatures_usb200>()},
        {utz_104, make<BaseStationFeatures_usb200>()},
        {kivoBase_200, make<BaseStationFeatures_usb200>()},
        {kivoBase_200_extAntenna, make<BaseStationFeatures_usb200>()},
        {kivoBase_104_usb, make<BaseStationFeatures_usb>()},
        {kivoBase_101_analog, make<BaseStationFeatures_analog>()},
        {kivoBase_102_rs232, make<BaseStationFeatures_rs232>()},
        {kivo_1000, make<BaseStationFeatures_kivo>()},
        {kivo_1500, make<BaseStationFeatures_kivo>()},
        {kivo_2000, make<BaseStationFeatures_kivo2000>()},
    }};
    return classes;
}

// Models allowed the stronger japanese powers.
constexpr std::array<BaseModel, 5> japanHighPowerModels{kivoBase_200_legacy, utz_104, kivoBase_200,
                                                        kivoBase_200_extAntenna, kivo_2000};

// Regions that get the fixed list topped by 10 dBm. Japan also yields false here, because it has
// rules of its own in transmitPowersForBaseStation.
bool isLowPowerRegion(RegionCode region)
{
    switch (region)
    {
    case region_europeanUnion:
    case region_other:
    case region_china:
    case region_australia_newzealand:
    case region_singapore:
        return true;
    default:
        return false;
    }
}

} // namespace

// Several models share one class, so the class does not identify the model; that stays in the
// device info. A model without a row throws with its number in the message.
std::unique_ptr<BaseStationFeatures> BaseStationFeatures::create(const BaseStationDeviceInfo& info)
{
    const BaseModel model = info.model();
    for (const FeatureClass& featureClass : featureClasses())
        if (featureClass.model == model)
            return featureClass.factory(info);
    throw Error_NotSupported("The BaseStation model (" + std::to_string(static_cast<uint32_t>(model)) +
                             ") is not supported by VEXA.");
}

// Lists must be ordered strongest first and never be empty, since maxTransmitPower and
// minTransmitPower take the first and last entry. Region is decided first, so firmware matters
// only outside the low-power regions and Japan.
BaseStationFeatures::TransmitPowerList BaseStationFeatures::transmitPowersForBaseStation(RegionCode region,
                                                                                         BaseModel model,
                                                                                         const Version& firmware,
                                                                                         CommProtocol protocol)
{
    if (isLowPowerRegion(region))
        return {power_dBm10, power_dBm5, power_dBm0};
    if (region == region_japan)
    {
        // A model outside the high-power list gets 10 and 5 dBm, whatever the protocol.
        if (std::find(japanHighPowerModels.begin(), japanHighPowerModels.end(), model) == japanHighPowerModels.end())
            return {power_dBm10, power_dBm5};
        // For the same station in Japan the protocol shifts the range: 16 dBm is offered with
        // zynt, while the other protocol stops at 11.
        if (protocol == commProtocol_zynt)
            return {power_dBm16, power_dBm11, power_dBm5};
        return {power_dBm11, power_dBm5, power_dBm0};
    }
    if (firmware >= firstCurrentFirmware)
        return {power_dBm20, power_dBm16, power_dBm10, power_dBm5, power_dBm0};
    return {power_dBm16, power_dBm10, power_dBm5, power_dBm0};
}

BaseStationFeatures::BaseStationFeatures(const BaseStationDeviceInfo& info) : m_info(info) {}

bool BaseStationFeatures::firmwareAtLeast(const Version& version) const
{
    return m_info.firmwareVersion() >= version;
}

// Judged for the station's current region, so the answer can change once the region code does.
bool BaseStationFeatures::supportsTransmitPower(TransmitPower power, CommProtocol protocol) const
{
    const TransmitPowerList powers = transmitPowers(protocol);
    return std::find(powers.begin(), powers.end(), power) != powers.end();
}

bool BaseStationFeatures::supportsCommProtocol(CommProtocol protocol) const
{
    const CommProtocolList protocols = commProtocols();
    return std::find(protocols.begin(), protocols.end(), protocol) != protocols.end();
}

// Follows from the count, so a model class only has to override buttonCount.
bool BaseStationFeatures::supportsButtons() const
{
    return buttonCount() > 0;
}

bool BaseStationFeatures::supportsAnalogPairing() const
{
    return analogPortCount() > 0;
}

bool BaseStationFeatures::supportsBeaconStatus() const
{
    // Tests whether the zynt protocol has a beacon status command set, without running it. The
    // lookup uses zynt even if the station is set to another protocol.
    return static_cast<bool>(m_info.protocol(commProtocol_zynt).baseBeaconStatus);
}

bool BaseStationFeatures::supportsRfSweepMode() const
{
    return firmwareAtLeast(firstRfSweep);
}

// Off by default at any firmware; model classes that have it override this.
bool BaseStationFeatures::supportsCustomRfSweepMode() const
{
    return false;
}

uint8_t BaseStationFeatures::buttonCount() const
{
    return 0;
}

uint8_t BaseStationFeatures::analogPortCount() const
{
    return 0;
}

// Takes the region as an argument, so powers can be checked for a region the station is not set to
// yet.
BaseStationFeatures::TransmitPowerList BaseStationFeatures::transmitPowersForRegion(RegionCode region,
                                                                                    CommProtocol protocol) const
{
    return transmitPowersForBaseStation(region, m_info.model(), m_info.firmwareVersion(), protocol);
}

BaseStationFeatures::TransmitPowerList BaseStationFeatures::transmitPowers(CommProtocol protocol) const
{
    return transmitPowersForRegion(m_info.regionCode(), protocol);
}

BaseStationFeatures::CommProtocolList BaseStationFeatures::commProtocols() const
{
    // Zynt comes first and is always present, so the list is never empty. Firmware 4.30448 gives
    // zynt alone, 5.0 gives both.
    CommProtocolList protocols{commProtocol_zynt};
    if (firmwareAtLeast(firstZyntPlus))
        protocols.push_back(commProtocol_zyntPlus);
    return protocols;
}

TransmitPower BaseStationFeatures::maxTransmitPower(RegionCode region, CommProtocol protocol) const
{
    return transmitPowersForRegion(region, protocol).front();
}

TransmitPower BaseStationFeatures::minTransmitPower(RegionCode region, CommProtocol protocol) const
{
    return transmitPowersForRegion(region, protocol).back();
}

bool BaseStationFeatures::supportsNewTransmitPowers() const
{
    return firmwareAtLeast(firstCurrentFirmware);
}

bool BaseStationFeatures::supportsResetRadio() const
{
    return firmwareAtLeast(firstCurrentFirmware);
}

bool BaseStationFeatures::supportsExtendedEeprom() const
{
    return firmwareAtLeast(firstCurrentFirmware);
}

// Needs 5.39166, so firmware 4.30448, enough under the base class rule, gives false here. Both
// sweep modes therefore start at the same version.
bool BaseStationFeatures_usb200::supportsRfSweepMode() const
{
    return firmwareAtLeast(firstCustomRfSweep);
}

bool BaseStationFeatures_usb200::supportsCustomRfSweepMode() const
{
    return firmwareAtLeast(firstCustomRfSweep);
}

// Must agree with the button tables of BaseStationEepromMap, which know buttons 1 and 2.
uint8_t BaseStationFeatures_analog::buttonCount() const
{
    return 2;
}

// Matches the ports 1 to 8 that analogPortLocation accepts; a higher count here would lead callers
// to ports that throw.
uint8_t BaseStationFeatures_analog::analogPortCount() const
{
    return 8;
}

// False at any firmware, which overrides the version test of the base class.
bool BaseStationFeatures_kivo::supportsRfSweepMode() const
{
    return false;
}

bool BaseStationFeatures_kivo::supportsCustomRfSweepMode() const
{
    return false;
}

// Follows the same threshold as the usb200 class, not the plain false of BaseStationFeatures_kivo.
bool BaseStationFeatures_kivo2000::supportsRfSweepMode() const
{
    return firmwareAtLeast(firstCustomRfSweep);
}

bool BaseStationFeatures_kivo2000::supportsCustomRfSweepMode() const
{
    return firmwareAtLeast(firstCustomRfSweep);
}

} // namespace vexa
