// The categories and velocity unit of a wireless node's derived channels, and
// the values of its battery and external-power diagnostic channels.
#include "Backend/constants/ConstantsSections.h"

#include "vexa/wireless/WirelessTypes.h"

namespace Quennix
{
namespace
{

using namespace vexa::WirelessTypes;

// The page reads these labels by number only; "IPS" is also the velocity unit's label.
constexpr EnumerationRow derivedCategories[] = {
    {derivedCategory_rms, "rms", "RMS"},           {derivedCategory_peakToPeak, "peakToPeak", "Peak-to-Peak"},
    {derivedCategory_velocity, "velocity", "IPS"}, {derivedCategory_crestFactor, "crestFactor", "Crest Factor"},
    {derivedCategory_mean, "mean", "Mean"},
};

constexpr EnumerationRow derivedVelocityUnits[] = {
    {derivedVelocity_ips, "ips", "IPS"},
    {derivedVelocity_mmps, "mmps", "mm/s"},
};

// Values of the low-battery diagnostic channel; labels only.
constexpr EnumerationRow batteryStatuses[] = {
    {0, nullptr, "Good"},
    {1, nullptr, "Low"},
    {2, nullptr, "Critical"},
};

// Values of the external-power diagnostic channel; labels only.
constexpr EnumerationRow externalPowerIndicators[] = {
    {0, nullptr, "Not Connected"},
    {1, nullptr, "Connected"},
};

} // namespace

void writeWirelessDerivedEnumerations(ConstantsDocument& document)
{
    document.set({"VEXA", "WirelessTypes", "DerivedCategory"}, twoWayObject(namesOf(derivedCategories)));
    document.set({"VEXA_LABELS", "WirelessTypes", "DerivedCategory"}, labelsByNumber(derivedCategories));
    document.setEnumeration({"WirelessTypes", "DerivedVelocityUnit"}, derivedVelocityUnits);
    document.setEnumeration({"WirelessTypes", "BatteryStatus"}, batteryStatuses);
    document.setEnumeration({"WirelessTypes", "ExternalPowerIndicator"}, externalPowerIndicators);
}

} // namespace Quennix
