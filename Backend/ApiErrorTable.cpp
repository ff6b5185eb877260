/*
 * Keeps each API error's codes and wording as one constant row, and turns a row into the message
 * of an exception. A row is found by using its ApiErrorId as an index, which works because a
 * static_assert compares every row's id with its position at compile time. The row then gives the
 * sub-code and the message pattern, while the reason phrase comes from a second table looked up by
 * HTTP status. The tables are constant data, so lookups from several request workers need no lock.
 */
#include "Backend/ApiErrorTable.h"

#include <stdexcept>

namespace Quennix
{

namespace
{

using Id = ApiErrorId;

constexpr const char* vexaText = "{}"; // device-library errors: their own text, unchanged

// A new error needs its ApiErrorId and its row at the same position. A status new to the table
// also needs an entry in statusTexts, and a detail text needs a "{}" for the thrower's words, of
// which the first is filled.
constexpr ApiErrorRow rows[] = {
    {Id::MissingInputParameter, "MissingInputParameter", "MissingInputParameter", 400, 1, nullptr,
     "{} parameter not specified."},
    {Id::InvalidXdrData, "InvalidXdrData", "InvalidXdr", 400, 7, "Invalid XDR Data.", "Invalid XDR Data: {}."},
    {Id::Filesystem, "Filesystem", "Filesystem", 403, 1, nullptr, "A filesystem operation failed: {}."},
    {Id::MissingSensor, "MissingSensor", "MissingSensor", 404, 1, nullptr,
     "A Sensor name was used that doesn't exist (Sensor: {})."},
    {Id::MissingChannel, "MissingChannel", "MissingChannel", 404, 2, "A Channel name was used that doesn't exist.",
     nullptr},
    {Id::MissingTimeSeriesStream, "MissingTimeSeriesStream", "MissingTimeseriesStream", 404, 3,
     "Specified Channel does not have any time-series streams.", nullptr},
    {Id::MissingMatrixStream, "MissingMatrixStream", "MissingMatrixStream", 404, 5,
     "Specified Channel does not have any matrix streams.", nullptr},
    {Id::MissingHistogramStream, "MissingHistogramStream", "MissingHistogramStream", 404, 10,
     "Specified Channel does not have any histogram streams.", nullptr},
    {Id::MissingBaseStation, "MissingBaseStation", "MissingBaseStation", 404, 12,
     "A BaseStation name was used that doesn't exist.",
     "A BaseStation name was used that doesn't exist (BaseStation: {})."},
    {Id::NotInProgress, "NotInProgress", "NotInProgress", 404, 13, "The stateful activity is not in progress.",
     "The stateful activity ({}) is not in progress."},
    {Id::HttpMethodNotAllowed, "HttpMethodNotAllowed", "HttpMethodNotAllowed", 405, 1, nullptr,
     "Method ({}) Not Allowed."},
    {Id::AlreadyInProgress, "AlreadyInProgress", "AlreadyInProgress", 409, 1,
     "A stateful activity is already in progress.", nullptr},
    {Id::Unknown, "Unknown", "Unknown", 500, 1, "Unknown Error Occurred.", "Unknown Error Occurred: {}."},
    {Id::Hresult, "Hresult", "Hresult", 500, 2, nullptr, "Hresult Error Occurred: {}."},
    {Id::VexaBadDataType, "VexaBadDataType", "VexaBadDataType", 500, 3, nullptr, vexaText},
    {Id::VexaCommunication, "VexaCommunication", "VexaCommunication", 500, 4, nullptr, vexaText},
    {Id::VexaConnection, "VexaConnection", "VexaConnection", 500, 5, nullptr, vexaText},
    {Id::VexaGyxCmdFailed, "VexaGyxCmdFailed", "VexaGyxCmdFailed", 500, 6, nullptr, vexaText},
    {Id::VexaInvalidConfig, "VexaInvalidConfig", "VexaInvalidConfig", 500, 7, nullptr, vexaText},
    {Id::VexaInvalidNodeConfig, "VexaInvalidNodeConfig", "VexaInvalidNodeConfig", 500, 8, nullptr, vexaText},
    {Id::VexaInvalidSerialPort, "VexaInvalidSerialPort", "VexaInvalidSerialPort", 500, 9, nullptr, vexaText},
    {Id::VexaInvalidTcpServer, "VexaInvalidTcpServer", "VexaInvalidTcpServer", 500, 10, nullptr, vexaText},
    {Id::VexaInvalidUnixSocket, "VexaInvalidUnixSocket", "VexaInvalidUnixSocket", 500, 11, nullptr, vexaText},
    {Id::VexaNoData, "VexaNoData", "VexaNoData", 500, 12, nullptr, vexaText},
    {Id::VexaNodeCommunication, "VexaNodeCommunication", "VexaNodeCommunication", 500, 13, nullptr, vexaText},
    {Id::VexaNotSupported, "VexaNotSupported", "VexaNotSupported", 500, 14, nullptr, vexaText},
    {Id::VexaUnknownSampleRate, "VexaUnknownSampleRate", "VexaUnknownSampleRate", 500, 15, nullptr, vexaText},
    {Id::NotConnected, "NotConnected", "NotConnected", 503, 1, "The device is not connected.",
     "The device ({}) is not connected."},
    {Id::TargetLocked, "TargetLocked", "TargetLocked", 503, 2, "The target of the command is locked.",
     "The target of the command is locked: {}."},
    {Id::DuplicateDevice, "DuplicateDevice", nullptr, 503, 3, nullptr, "A device is already connected on {}."},
};

constexpr bool rowsFollowTheIds()
{
    // Row 0 must be MissingInputParameter, row 8 MissingBaseStation, and so on; two rows swapped
    // make this false and stop the build.
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (static_cast<std::size_t>(rows[i].id) != i)
            return false;
    return true;
}
static_assert(rowsFollowTheIds(), "the rows must stand in the order of ApiErrorId");

struct StatusText
{
    int status;
    const char* text;
};

// One entry for each status used in rows; httpStatusText throws for a status that is not here.
constexpr StatusText statusTexts[] = {
    {400, "Bad Request"},         {403, "Forbidden"}, {404, "Not Found"},
    {405, "Method Not Allowed"},  {409, "Conflict"},  {500, "Internal Server Error"},
    {503, "Service Unavailable"},
};

} // namespace

std::span<const ApiErrorRow> apiErrorTable()
{
    return rows;
}

const ApiErrorRow& apiErrorRow(ApiErrorId id)
{
    // No bounds check: the id must be a named enumerator. MissingBaseStation has the value 8 and
    // so reads rows[8], with status 404 and sub-code 12.
    return rows[static_cast<std::size_t>(id)];
}

std::string apiErrorMessage(ApiErrorId id)
{
    const char* text = apiErrorRow(id).text;
    // A row such as MissingSensor has no text without a detail. Asking for it is a programming
    // error, and a null pointer must not reach std::string.
    if (!text)
        throw std::logic_error("an API error without a message of its own");
    return text;
}

std::string apiErrorMessage(ApiErrorId id, const std::string& detail)
{
    const char* pattern = apiErrorRow(id).detailText;
    if (!pattern)
        throw std::logic_error("an API error without a detailed message");
    std::string message = pattern;
    // Every detail text in the table contains "{}", so the search succeeds.
    const auto at = message.find("{}");
    // A detail that is a sentence of its own ends the message with its own full stop.
    const bool stopFollows = message.compare(at + 2, std::string::npos, ".") == 0;
    // Three characters go, "{}" and the pattern's full stop: "Invalid XDR Data: {}." with "bad
    // item." gives "Invalid XDR Data: bad item.", not two stops. The device-library pattern "{}"
    // has nothing after it, so its text passes unchanged through the line below.
    if (stopFollows && detail.ends_with('.'))
        return message.replace(at, 3, detail);
    return message.replace(at, 2, detail);
}

const char* httpStatusText(int status)
{
    for (const auto& row : statusTexts)
        if (row.status == status)
            return row.text;
    throw std::out_of_range("no status text for HTTP status " + std::to_string(status));
}

} // namespace Quennix
