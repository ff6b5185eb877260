// QN.ApiErrorCode: the code text of every API error class by its short name,
// so that the page can tell error replies apart.
#include "Backend/constants/ConstantsSections.h"

#include "Backend/ApiCallHandler.h"

namespace Quennix
{
namespace
{

struct ApiErrorCodeRow
{
    const char* name;
    int status;
    int subCode;
};

constexpr ApiErrorCodeRow apiErrorCodes[] = {
    {"AlreadyInProgress", 409, 1},
    {"Filesystem", 403, 1},
    {"Hresult", 500, 2},
    {"HttpMethodNotAllowed", 405, 1},
    {"InvalidXdr", 400, 7},
    {"MissingBaseStation", 404, 12},
    {"MissingChannel", 404, 2},
    {"MissingHistogramStream", 404, 10},
    {"MissingInputParameter", 400, 1},
    {"MissingMatrixStream", 404, 5},
    {"MissingSensor", 404, 1},
    {"MissingTimeseriesStream", 404, 3},
    {"VexaBadDataType", 500, 3},
    {"VexaCommunication", 500, 4},
    {"VexaConnection", 500, 5},
    {"VexaGyxCmdFailed", 500, 6},
    {"VexaInvalidConfig", 500, 7},
    {"VexaInvalidNodeConfig", 500, 8},
    {"VexaInvalidSerialPort", 500, 9},
    {"VexaInvalidTcpServer", 500, 10},
    {"VexaInvalidUnixSocket", 500, 11},
    {"VexaNoData", 500, 12},
    {"VexaNodeCommunication", 500, 13},
    {"VexaNotSupported", 500, 14},
    {"VexaUnknownSampleRate", 500, 15},
    {"NotConnected", 503, 1},
    {"NotInProgress", 404, 13},
    {"TargetLocked", 503, 2},
    {"Unknown", 500, 1},
};

} // namespace

void writeApiErrorCodes(ConstantsDocument& document)
{
    document.set({"QN"}, boost::json::object());
    document.set({"QN", "ApiErrorCode"}, boost::json::object());
    for (const auto& row : apiErrorCodes)
    {
        document.set({"QN", "ApiErrorCode", row.name},
                     boost::json::string(ApiCallHandler::Error::errorCodeText(row.status, row.subCode)));
    }
}

} // namespace Quennix
