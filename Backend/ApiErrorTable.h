// Every API error code in one table: the class that raises it, the name the page knows it by, the HTTP
// status, the sub-code and the message. Backend/ApiErrors.cpp builds each class from its row, the front-end
// constants document lists the page's names from it (QN.ApiErrorCode), and the tests check both against it.
#pragma once

#include <span>
#include <string>

namespace Quennix
{

enum class ApiErrorId
{
    MissingInputParameter,
    InvalidXdrData,
    Filesystem,
    MissingSensor,
    MissingChannel,
    MissingTimeSeriesStream,
    MissingMatrixStream,
    MissingHistogramStream,
    MissingBaseStation,
    NotInProgress,
    HttpMethodNotAllowed,
    AlreadyInProgress,
    Unknown,
    Hresult,
    VexaBadDataType,
    VexaCommunication,
    VexaConnection,
    VexaGyxCmdFailed,
    VexaInvalidConfig,
    VexaInvalidNodeConfig,
    VexaInvalidSerialPort,
    VexaInvalidTcpServer,
    VexaInvalidUnixSocket,
    VexaNoData,
    VexaNodeCommunication,
    VexaNotSupported,
    VexaUnknownSampleRate,
    NotConnected,
    TargetLocked,
    DuplicateDevice,
};

struct ApiErrorRow
{
    ApiErrorId id;
    const char* className;  // ApiCallHandler::Error_ + this; null for a code that only the page knows
    const char* pageName;   // the member of QN.ApiErrorCode; null for a code that the page does not know
    int status;             // the HTTP status, which fixes the intermediate class and the status text
    int subCode;            // three digits after the status in the error code
    const char* text;       // the message of the constructor without an argument; null when there is none
    const char* detailText; // the message with the thrower's text in place of "{}"; null when there is none
};

// The rows in the order of ApiErrorId.
std::span<const ApiErrorRow> apiErrorTable();
const ApiErrorRow& apiErrorRow(ApiErrorId id);

// The message of a row: its text, or its detail text with `detail` filled in (a detail that ends in a full stop
// takes the place of the one after it).
std::string apiErrorMessage(ApiErrorId id);
std::string apiErrorMessage(ApiErrorId id, const std::string& detail);

// The HTTP reason phrase of a status in the table ("Not Found").
const char* httpStatusText(int status);

} // namespace Quennix
