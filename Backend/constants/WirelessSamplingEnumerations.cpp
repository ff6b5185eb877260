// The enumerations of how a wireless node samples, which data it yields, in
// which format it sends them and what it does with them.
#include "Backend/constants/ConstantsSections.h"

#include "vexa/wireless/WirelessTypes.h"

namespace Quennix
{
namespace
{

using namespace vexa::WirelessTypes;

// Logging and transmitting at once is a third value, not a combination of the other two, and there
// is no row for doing neither.
constexpr EnumerationRow dataCollectionMethods[] = {
    {collectionMethod_logOnly, "logOnly", "Log"},
    {collectionMethod_transmitOnly, "transmitOnly", "Transmit"},
    {collectionMethod_logAndTransmit, "logAndTransmit", "Log and Transmit"},
};

// raw_derived is likewise a value of its own. Code that asks whether a node yields raw data has to
// accept both raw and raw_derived, and the same goes for derived. The rows carry no labels.
constexpr EnumerationRow dataModes[] = {
    {dataMode_none, "none"},
    {dataMode_raw, "raw"},
    {dataMode_derived, "derived"},
    {dataMode_raw_derived, "raw_derived"},
};

// The label is the storage type only; "int16" maps back to the higher of its two formats.
constexpr EnumerationRow dataFormats[] = {
    {dataFormat_raw_uint16, "raw_uint16", "uint16"}, {dataFormat_cal_float, "cal_float", "float"},
    {dataFormat_raw_uint24, "raw_uint24", "uint24"}, {dataFormat_raw_int24, "raw_int24", "int24"},
    {dataFormat_raw_int16, "raw_int16", "int16"},    {dataFormat_cal_int16_x10, "cal_int16_x10", "int16"},
};

// Not to be confused with the samplingModes table: this one only divides synchronized sampling
// into continuous and burst, and it has no labels.
constexpr EnumerationRow syncSamplingModes[] = {
    {syncMode_continuous, "continuous"},
    {syncMode_burst, "burst"},
};

// Synchronized and non-synchronized sampling each have a plain and an event variant. Burst exists
// only as synchronized, and armed datalogging stands by itself, so a mode can't be built from
// independent flags.
constexpr EnumerationRow samplingModes[] = {
    {samplingMode_sync, "sync", "Synchronized Sampling"},
    {samplingMode_syncBurst, "syncBurst", "Burst Synchronized Sampling"},
    {samplingMode_nonSync, "nonSync", "Non-Synchronized Sampling"},
    {samplingMode_armedDatalog, "armedDatalog", "Armed Datalogging"},
    {samplingMode_syncEvent, "syncEvent", "Synchronized Event Sampling"},
    {samplingMode_nonSyncEvent, "nonSyncEvent", "Non-Synchronized Event Sampling"},
};

// Unlike the other tables here, the names keep the enumerator's full spelling: the key is
// "sampleRate_1kHz", not "1kHz". The rows aren't sorted by speed: 104170 Hz comes before 1 kHz,
// and 887 Hz follows 100 kHz. The rows in Sec, Min and Hours are intervals and not rates, so there
// a larger number means slower sampling: "every 2 seconds" is 0.5 Hz, "every 10 seconds" 0.1 Hz.
// Close values such as 8 kHz and 8192 Hz are different settings and must not be merged.
constexpr EnumerationRow sampleRates[] = {
    {sampleRate_300Hz, "sampleRate_300Hz", "300 Hz"},
    {sampleRate_800Hz, "sampleRate_800Hz", "800 Hz"},
    {sampleRate_1600Hz, "sampleRate_1600Hz", "1600 Hz"},
    {sampleRate_3200Hz, "sampleRate_3200Hz", "3200 Hz"},
    {sampleRate_12500Hz, "sampleRate_12500Hz", "12500 Hz"},
    {sampleRate_25000Hz, "sampleRate_25000Hz", "25000 Hz"},
    {sampleRate_62500Hz, "sampleRate_62500Hz", "62500 Hz"},
    {sampleRate_78125Hz, "sampleRate_78125Hz", "78125 Hz"},
    {sampleRate_104170Hz, "sampleRate_104170Hz", "104170 Hz"},
    {sampleRate_1kHz, "sampleRate_1kHz", "1 kHz"},
    {sampleRate_2kHz, "sampleRate_2kHz", "2 kHz"},
    {sampleRate_3kHz, "sampleRate_3kHz", "3 kHz"},
    {sampleRate_4kHz, "sampleRate_4kHz", "4 kHz"},
    {sampleRate_5kHz, "sampleRate_5kHz", "5 kHz"},
    {sampleRate_6kHz, "sampleRate_6kHz", "6 kHz"},
    {sampleRate_7kHz, "sampleRate_7kHz", "7 kHz"},
    {sampleRate_8kHz, "sampleRate_8kHz", "8 kHz"},
    {sampleRate_9kHz, "sampleRate_9kHz", "9 kHz"},
    {sampleRate_10kHz, "sampleRate_10kHz", "10 kHz"},
    {sampleRate_20kHz, "sampleRate_20kHz", "20 kHz"},
    {sampleRate_30kHz, "sampleRate_30kHz", "30 kHz"},
    {sampleRate_40kHz, "sampleRate_40kHz", "40 kHz"},
    {sampleRate_50kHz, "sampleRate_50kHz", "50 kHz"},
    {sampleRate_60kHz, "sampleRate_60kHz", "60 kHz"},
    {sampleRate_70kHz, "sampleRate_70kHz", "70 kHz"},
    {sampleRate_80kHz, "sampleRate_80kHz", "80 kHz"},
    {sampleRate_90kHz, "sampleRate_90kHz", "90 kHz"},
    {sampleRate_100kHz, "sampleRate_100kHz", "100 kHz"},
    {sampleRate_887Hz, "sampleRate_887Hz", "887 Hz"},
    {sampleRate_8192Hz, "sampleRate_8192Hz", "8192 Hz"},
    {sampleRate_4096Hz, "sampleRate_4096Hz", "4096 Hz"},
    {sampleRate_2048Hz, "sampleRate_2048Hz", "2048 Hz"},
    {sampleRate_1024Hz, "sampleRate_1024Hz", "1024 Hz"},
    {sampleRate_512Hz, "sampleRate_512Hz", "512 Hz"},
    {sampleRate_256Hz, "sampleRate_256Hz", "256 Hz"},
    {sampleRate_128Hz, "sampleRate_128Hz", "128 Hz"},
    {sampleRate_64Hz, "sampleRate_64Hz", "64 Hz"},
    {sampleRate_32Hz, "sampleRate_32Hz", "32 Hz"},
    {sampleRate_16Hz, "sampleRate_16Hz", "16 Hz"},
    {sampleRate_8Hz, "sampleRate_8Hz", "8 Hz"},
    {sampleRate_4Hz, "sampleRate_4Hz", "4 Hz"},
    {sampleRate_2Hz, "sampleRate_2Hz", "2 Hz"},
    {sampleRate_1Hz, "sampleRate_1Hz", "1 Hz"},
    {sampleRate_2Sec, "sampleRate_2Sec", "every 2 seconds"},
    {sampleRate_5Sec, "sampleRate_5Sec", "every 5 seconds"},
    {sampleRate_10Sec, "sampleRate_10Sec", "every 10 seconds"},
    {sampleRate_30Sec, "sampleRate_30Sec", "every 30 seconds"},
    {sampleRate_1Min, "sampleRate_1Min", "every 1 minute"},
    {sampleRate_2Min, "sampleRate_2Min", "every 2 minutes"},
    {sampleRate_5Min, "sampleRate_5Min", "every 5 minutes"},
    {sampleRate_10Min, "sampleRate_10Min", "every 10 minutes"},
    {sampleRate_30Min, "sampleRate_30Min", "every 30 minutes"},
    {sampleRate_60Min, "sampleRate_60Min", "every 60 minutes"},
    {sampleRate_24Hours, "sampleRate_24Hours", "every 24 hours"},
};

// The labels match the names except for the capital letter; lookups by name need the lower-case
// form.
constexpr EnumerationRow storageLimitModes[] = {
    {storageLimit_overwrite, "overwrite", "Overwrite"},
    {storageLimit_stop, "stop", "Stop"},
};

// Names only: any wording for users has to come from elsewhere than this table.
constexpr EnumerationRow eventTriggerTypes[] = {
    {eventTrigger_ceiling, "ceiling"},
    {eventTrigger_floor, "floor"},
};

// The labels are worded differently from the names: angleStrain is shown as "Distinct Angles" and
// rawGaugeStrain as "Raw Channels". Someone tracing a text seen on the page back to its enumerator
// has to go through these rows.
constexpr EnumerationRow fatigueModes[] = {
    {fatigueMode_angleStrain, "angleStrain", "Distinct Angles"},
    {fatigueMode_distributedAngle, "distributedAngle", "Distributed Angles"},
    {fatigueMode_rawGaugeStrain, "rawGaugeStrain", "Raw Channels"},
};

} // namespace

// Every table has the same element type, so the compiler can't notice a path paired with the wrong
// table. A new enumeration needs both its rows above and a line here; without the line its values
// never reach the document.
void writeWirelessSamplingEnumerations(ConstantsDocument& document)
{
    document.setEnumeration({"WirelessTypes", "DataCollectionMethod"}, dataCollectionMethods);
    document.setEnumeration({"WirelessTypes", "DataMode"}, dataModes);
    document.setEnumeration({"WirelessTypes", "DataFormat"}, dataFormats);
    // SyncSamplingMode and SamplingMode on the next line are easily swapped: the first has two
    // values, the second six.
    document.setEnumeration({"WirelessTypes", "SyncSamplingMode"}, syncSamplingModes);
    document.setEnumeration({"WirelessTypes", "SamplingMode"}, samplingModes);
    document.setEnumeration({"WirelessTypes", "SampleRate"}, sampleRates);
    document.setEnumeration({"WirelessTypes", "StorageLimitMode"}, storageLimitModes);
    document.setEnumeration({"WirelessTypes", "EventTriggerType"}, eventTriggerTypes);
    document.setEnumeration({"WirelessTypes", "FatigueMode"}, fatigueModes);
}

} // namespace Quennix
