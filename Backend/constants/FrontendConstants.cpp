#include "Backend/constants/FrontendConstants.h"

#include "Backend/constants/ConstantsSections.h"

namespace Quennix
{
namespace
{

using SectionWriter = void (*)(ConstantsDocument&);

// In the order of writing. Members come out in key order whatever this order
// is; it matters only where a later write replaces an earlier one. The VEXA
// sections come before writeApiErrorCodes, which opens QN.
constexpr SectionWriter sections[] = {
    writeLibraryConstants,
    writeWirelessContainers,
    writeWirelessDeviceEnumerations,
    writeWirelessSamplingEnumerations,
    writeWirelessChannelEnumerations,
    writeWirelessCalibrationEnumerations,
    writeWirelessInputRanges,
    writeWirelessDerivedEnumerations,
    writeWirelessModelTables,
    writeInertialModelTables,
    writeGyxProtocolTypes,
    writeInertialFilterEnumerations,
    writeInertialGnssEnumerations,
    writeInertialRtkEnumerations,
    writeInertialPortEnumerations,
    writeInertialHealthEnumerations,
    writeSampleRateAndConfigConstants,
    writeNodeEepromMap,
    writeApiErrorCodes,
    writeApiEnumerations,
    writeInertialCommunicationModes,
};

} // namespace

std::string buildFrontendConstants()
{
    ConstantsDocument document;
    for (const auto write : sections)
    {
        write(document);
    }
    return document.text();
}

} // namespace Quennix
