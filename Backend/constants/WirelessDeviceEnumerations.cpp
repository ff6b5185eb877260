// The containers of the wireless and model sections, and the enumerations of a
// wireless node's hardware and radio link and of a base station's button.
#include "Backend/constants/ConstantsSections.h"

#include "vexa/wireless/WirelessTypes.h"

namespace Quennix
{
namespace
{

using namespace vexa::WirelessTypes;

// These rows give a number and a name but no label. The names start with a digit, so a script can
// reach them only as quoted keys, not with dot notation.
constexpr EnumerationRow microControllers[] = {
    {microcontroller_18F452, "18F452"},
    {microcontroller_18F4620, "18F4620"},
    {microcontroller_18F46K20, "18F46K20"},
    {microcontroller_18F67K90, "18F67K90"},
};

// Name and label part where the label holds a character that an identifier can't: the key is
// "zyntPlus", the text shown is "ZYNT+".
constexpr EnumerationRow commProtocols[] = {
    {commProtocol_zynt, "zynt", "ZYNT"},
    {commProtocol_zyntPlus, "zyntPlus", "ZYNT+"},
};

// A channel's name is its own number, so in VEXA its two writes meet on one key
// and only the number survives; the label adds the centre frequency.
constexpr EnumerationRow frequencies[] = {
    {freq_unknown, "unknown", "unknown"}, {freq_11, "11", "11 (2.405 GHz)"}, {freq_12, "12", "12 (2.410 GHz)"},
    {freq_13, "13", "13 (2.415 GHz)"},    {freq_14, "14", "14 (2.420 GHz)"}, {freq_15, "15", "15 (2.425 GHz)"},
    {freq_16, "16", "16 (2.430 GHz)"},    {freq_17, "17", "17 (2.435 GHz)"}, {freq_18, "18", "18 (2.440 GHz)"},
    {freq_19, "19", "19 (2.445 GHz)"},    {freq_20, "20", "20 (2.450 GHz)"}, {freq_21, "21", "21 (2.455 GHz)"},
    {freq_22, "22", "22 (2.460 GHz)"},    {freq_23, "23", "23 (2.465 GHz)"}, {freq_24, "24", "24 (2.470 GHz)"},
    {freq_25, "25", "25 (2.475 GHz)"},    {freq_26, "26", "26 (2.480 GHz)"},
};

// The listed powers have gaps (nothing between 1 and 5 dBm, for instance), so a valid setting has
// to be looked up here and not computed. The dBm prefix keeps a name such as "dBm10" from meeting
// a number used as a key, which does happen to the frequencies' names.
constexpr EnumerationRow transmitPowers[] = {
    {power_dBm0, "dBm0", "0 dBm"},    {power_dBm1, "dBm1", "1 dBm"},    {power_dBm5, "dBm5", "5 dBm"},
    {power_dBm10, "dBm10", "10 dBm"}, {power_dBm11, "dBm11", "11 dBm"}, {power_dBm12, "dBm12", "12 dBm"},
    {power_dBm15, "dBm15", "15 dBm"}, {power_dBm16, "dBm16", "16 dBm"}, {power_dBm20, "dBm20", "20 dBm"},
};

// Off and disabled are separate values, so this setting can't be handled as a boolean.
constexpr EnumerationRow nodeRetransmissions[] = {
    {retransmission_off, "off"},
    {retransmission_on, "on"},
    {retransmission_disabled, "disabled"},
};

// Each name is the enumerator without its region_ prefix, underscore included in
// "australia_newzealand". The wording for users belongs in the label, which can say more than the
// name: europeanUnion also covers the UK there.
constexpr EnumerationRow regionCodes[] = {
    {region_usa, "usa", "USA"},
    {region_europeanUnion, "europeanUnion", "European Union / UK"},
    {region_japan, "japan", "Japan"},
    {region_other, "other", "Other"},
    {region_brazil, "brazil", "Brazil"},
    {region_china, "china", "China"},
    {region_australia_newzealand, "australia_newzealand", "Australia / New Zealand"},
    {region_singapore, "singapore", "Singapore"},
    {region_canada, "canada", "Canada"},
    {region_southAfrica, "southAfrica", "South Africa"},
    {region_indonesia, "indonesia", "Indonesia"},
    {region_taiwan, "taiwan", "Taiwan"},
};

constexpr EnumerationRow defaultModes[] = {
    {defaultMode_idle, "idle"},   {defaultMode_ldc, "ldc"},   {defaultMode_datalog, "datalog"},
    {defaultMode_sleep, "sleep"}, {defaultMode_sync, "sync"},
};

// A label may be wider than its name: nodeStop reads "Wake/Stop Node". Having no function is a
// value of its own, disabled, and not a missing row.
constexpr EnumerationRow baseStationButtonCmds[] = {
    {button_nodeSleep, "nodeSleep", "Sleep"},
    {button_nodeStop, "nodeStop", "Wake/Stop Node"},
    {button_enableBeacon, "enableBeacon", "Enable Beacon"},
    {button_disableBeacon, "disableBeacon", "Disable Beacon"},
    {button_nodeNonSyncSampling, "nodeNonSyncSampling", "Non-Sync Sampling"},
    {button_nodeSyncSampling, "nodeSyncSampling", "Sync Sampling"},
    {button_nodeArmedDatalogging, "nodeArmedDatalogging", "Armed Datalogging"},
    {button_cyclePower, "cyclePower", "Cycle Power"},
    {button_disabled, "disabled", "Disabled"},
};

} // namespace

// Creates the parents of paths that other writers fill, such as VEXA.WirelessModels.NodeModel, and
// so belongs ahead of them. A container is present as an empty object even if nothing is added to
// it.
void writeWirelessContainers(ConstantsDocument& document)
{
    document.set({"VEXA", "WirelessTypes"}, boost::json::object());
    document.set({"VEXA", "WirelessModels"}, boost::json::object());
    document.set({"VEXA", "GyxModels"}, boost::json::object());
    document.set({"VEXA", "DisplacementModels"}, boost::json::object());
    // Of these containers only WirelessTypes gets a counterpart for labels; the model tables have
    // none.
    document.set({"VEXA_LABELS", "WirelessTypes"}, boost::json::object());
}

// The paths here start below the root, unlike those given to set, which name VEXA or VEXA_LABELS
// themselves. The last path element is the key that readers use, so it must stay as it is even
// when a table's C++ name changes.
void writeWirelessDeviceEnumerations(ConstantsDocument& document)
{
    document.setEnumeration({"WirelessTypes", "MicroController"}, microControllers);
    document.setEnumeration({"WirelessTypes", "CommProtocol"}, commProtocols);
    // Only the unknown row has a name that isn't a number, so it alone can be found in VEXA both
    // by name and by number.
    document.setEnumeration({"WirelessTypes", "Frequency"}, frequencies);
    document.setEnumeration({"WirelessTypes", "TransmitPower"}, transmitPowers);
    document.setEnumeration({"WirelessTypes", "NodeRetransmission"}, nodeRetransmissions);
    document.setEnumeration({"WirelessTypes", "RegionCode"}, regionCodes);
    document.setEnumeration({"WirelessTypes", "DefaultMode"}, defaultModes);
    document.setEnumeration({"WirelessTypes", "BaseStationButtonCmd"}, baseStationButtonCmds);
}

} // namespace Quennix
