// The API error family of ApiCallHandler, built from the table of Backend/ApiErrorTable.h, and the
// translation of other failures into it.
#include "Backend/ApiCallHandler.h"

#include "Backend/ApiErrorTable.h"
#include "Backend/repository/SqliteErrors.h"
#include "Backend/storage/StorageFaults.h"

#include "vexa/core/Error.h"

#include <boost/json/serialize.hpp>

#include <cstdio>

namespace Quennix
{

using Error = ApiCallHandler::Error;
using Id = ApiErrorId;

Error::Error(int status, std::string statusText, std::string errorCode, const std::string& message)
    : std::runtime_error(message), httpStatus(status), statusText_(std::move(statusText)),
      errorCode_(std::move(errorCode))
{
}

std::string Error::errorCodeText(int status, int subCode)
{
    char text[32];
    // %03d pads with zeros, so sub-code 7 of status 400 gives "400-007"; a longer number would be
    // widened, not cut. Two ints of up to 11 characters, the hyphen and the terminator need 24
    // bytes at most.
    std::snprintf(text, sizeof text, "%03d-%03d", status, subCode);
    return text;
}

boost::json::object Error::toJson() const
{
    boost::json::object json;
    json["errorcode"] = errorCode_;
    json["message"] = what();
    return json;
}

// Lays the object out by hand, since boost::json::serialize writes everything on one line. A
// missing base station gives "{", then "errorcode" : "404-012", then "message" with its text, then
// "}", each on a line of its own.
std::string Error::toJsonText() const
{
    std::string text = "{\n";
    bool first = true;
    // toJson() is virtual, so members a derived class adds appear here too. The loop keeps the
    // returned temporary alive until it ends.
    for (const auto& member : toJson())
    {
        if (!first)
            text += ",\n";
        first = false;
        // Key and value both go through serialize, which adds the quotes and escapes quotes,
        // backslashes and line breaks, so a device name or exception text cannot break the JSON.
        text += "    " + boost::json::serialize(boost::json::string(member.key())) + " : " +
                boost::json::serialize(member.value());
    }
    return text + "\n}";
}

// The status classes fix the status and its reason phrase; the sub-code comes from the leaf where
// a status has several.
ApiCallHandler::_Error_BadRequest::_Error_BadRequest(int subCode, const std::string& message)
    : Error(400, httpStatusText(400), errorCodeText(400, subCode), message)
{
}

// Sub-code 1 is written here and not read from the table, so it must agree with the Filesystem
// row. The 405 and 409 classes below do the same with their single rows.
ApiCallHandler::_Error_Forbidden::_Error_Forbidden(const std::string& message)
    : Error(403, httpStatusText(403), errorCodeText(403, 1), message)
{
}

ApiCallHandler::Error_NotFound::Error_NotFound(int subCode, const std::string& message)
    : Error(404, httpStatusText(404), errorCodeText(404, subCode), message)
{
}

ApiCallHandler::_Error_MethodNotAllowed::_Error_MethodNotAllowed(const std::string& message)
    : Error(405, httpStatusText(405), errorCodeText(405, 1), message)
{
}

ApiCallHandler::_Error_Conflict::_Error_Conflict(const std::string& message)
    : Error(409, httpStatusText(409), errorCodeText(409, 1), message)
{
}

// Base of Error_Unknown, Error_Hresult and the device-library classes, whose template in the
// header passes the row's sub-code: VexaNoData arrives with 12 and becomes 500-012.
ApiCallHandler::_Error_InternalServer::_Error_InternalServer(int subCode, const std::string& message)
    : Error(500, httpStatusText(500), errorCodeText(500, subCode), message)
{
}

ApiCallHandler::_Error_ServiceUnavailable::_Error_ServiceUnavailable(int subCode, const std::string& message)
    : Error(503, httpStatusText(503), errorCodeText(503, subCode), message)
{
}

// Each leaf takes its sub-code and message from its row of the table.
namespace
{

int subCodeOf(ApiErrorId id)
{
    return apiErrorRow(id).subCode;
}

} // namespace

// With name "rate" the row's pattern gives "rate parameter not specified." under 400-001.
ApiCallHandler::Error_MissingInputParameter::Error_MissingInputParameter(const std::string& name)
    : _Error_BadRequest(subCodeOf(Id::MissingInputParameter), apiErrorMessage(Id::MissingInputParameter, name))
{
}

ApiCallHandler::Error_InvalidXdrData::Error_InvalidXdrData()
    : _Error_BadRequest(subCodeOf(Id::InvalidXdrData), apiErrorMessage(Id::InvalidXdrData))
{
}

// ApiCallHandler::refusal uses this form for a body over its route's limit, so its detail is a
// clause that reads on after "Invalid XDR Data: ".
ApiCallHandler::Error_InvalidXdrData::Error_InvalidXdrData(const std::string& detail)
    : _Error_BadRequest(subCodeOf(Id::InvalidXdrData), apiErrorMessage(Id::InvalidXdrData, detail))
{
}

ApiCallHandler::Error_Filesystem::Error_Filesystem(const std::string& detail)
    : _Error_Forbidden(apiErrorMessage(Id::Filesystem, detail))
{
}

ApiCallHandler::Error_MissingSensor::Error_MissingSensor(const std::string& name)
    : Error_NotFound(subCodeOf(Id::MissingSensor), apiErrorMessage(Id::MissingSensor, name))
{
}

ApiCallHandler::Error_MissingChannel::Error_MissingChannel()
    : Error_NotFound(subCodeOf(Id::MissingChannel), apiErrorMessage(Id::MissingChannel))
{
}

ApiCallHandler::Error_MissingTimeSeriesStream::Error_MissingTimeSeriesStream()
    : Error_NotFound(subCodeOf(Id::MissingTimeSeriesStream), apiErrorMessage(Id::MissingTimeSeriesStream))
{
}

ApiCallHandler::Error_MissingMatrixStream::Error_MissingMatrixStream()
    : Error_NotFound(subCodeOf(Id::MissingMatrixStream), apiErrorMessage(Id::MissingMatrixStream))
{
}

ApiCallHandler::Error_MissingHistogramStream::Error_MissingHistogramStream()
    : Error_NotFound(subCodeOf(Id::MissingHistogramStream), apiErrorMessage(Id::MissingHistogramStream))
{
}

ApiCallHandler::Error_MissingBaseStation::Error_MissingBaseStation()
    : Error_NotFound(subCodeOf(Id::MissingBaseStation), apiErrorMessage(Id::MissingBaseStation))
{
}

ApiCallHandler::Error_MissingBaseStation::Error_MissingBaseStation(const std::string& name)
    : Error_NotFound(subCodeOf(Id::MissingBaseStation), apiErrorMessage(Id::MissingBaseStation, name))
{
}

ApiCallHandler::Error_NotInProgress::Error_NotInProgress()
    : Error_NotFound(subCodeOf(Id::NotInProgress), apiErrorMessage(Id::NotInProgress))
{
}

ApiCallHandler::Error_NotInProgress::Error_NotInProgress(const std::string& activityName)
    : Error_NotFound(subCodeOf(Id::NotInProgress), apiErrorMessage(Id::NotInProgress, activityName))
{
}

ApiCallHandler::Error_HttpMethodNotAllowed::Error_HttpMethodNotAllowed(const std::string& method)
    : _Error_MethodNotAllowed(apiErrorMessage(Id::HttpMethodNotAllowed, method))
{
}

ApiCallHandler::Error_AlreadyInProgress::Error_AlreadyInProgress()
    : _Error_Conflict(apiErrorMessage(Id::AlreadyInProgress))
{
}

ApiCallHandler::Error_Unknown::Error_Unknown()
    : _Error_InternalServer(subCodeOf(Id::Unknown), apiErrorMessage(Id::Unknown))
{
}

ApiCallHandler::Error_Unknown::Error_Unknown(const std::string& text)
    : _Error_InternalServer(subCodeOf(Id::Unknown), apiErrorMessage(Id::Unknown, text))
{
}

ApiCallHandler::Error_Hresult::Error_Hresult(const std::string& text)
    : _Error_InternalServer(subCodeOf(Id::Hresult), apiErrorMessage(Id::Hresult, text))
{
}

ApiCallHandler::Error_NotConnected::Error_NotConnected()
    : _Error_ServiceUnavailable(subCodeOf(Id::NotConnected), apiErrorMessage(Id::NotConnected))
{
}

ApiCallHandler::Error_NotConnected::Error_NotConnected(const std::string& deviceName)
    : _Error_ServiceUnavailable(subCodeOf(Id::NotConnected), apiErrorMessage(Id::NotConnected, deviceName))
{
}

ApiCallHandler::Error_TargetLocked::Error_TargetLocked()
    : _Error_ServiceUnavailable(subCodeOf(Id::TargetLocked), apiErrorMessage(Id::TargetLocked))
{
}

ApiCallHandler::Error_TargetLocked::Error_TargetLocked(const std::string& target)
    : _Error_ServiceUnavailable(subCodeOf(Id::TargetLocked), apiErrorMessage(Id::TargetLocked, target))
{
}

ApiCallHandler::Error_DuplicateDevice::Error_DuplicateDevice(const std::string& connection)
    : _Error_ServiceUnavailable(subCodeOf(Id::DuplicateDevice), apiErrorMessage(Id::DuplicateDevice, connection))
{
}

namespace
{

// Answers 403-001. The detail carries no full stop of its own, because the Filesystem pattern adds
// one after it.
Error notStoredRefusal(StorageFaults::Cause cause)
{
    return ApiCallHandler::Error_Filesystem(StorageFaults::refusalText(cause) +
                                            ", so this change was not stored; what was stored before is kept");
}

} // namespace

// The catch order is the mapping: a subclass stands before its base, and API errors before everything,
// because they are std::exceptions too.
Error ApiCallHandler::translateException(std::exception_ptr failure)
{
    // Rethrowing lets the catch clauses pick by the exception's dynamic type. The pointer must not
    // be null; run() passes std::current_exception() from inside its own catch block, where there
    // is one.
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const Error& error)
    {
        // Returned as a plain Error, so the leaf type is lost in the copy. Nothing of the reply
        // goes with it, since status, texts and message are all held by the base.
        return error;
    }
    catch (const vexa::Error_BadDataType& error)
    {
        return Error_VexaBadDataType(error.what());
    }
    catch (const vexa::Error_NodeCommunication& error)
    {
        // Tried ahead of Error_Communication, so a node failure is answered 500-013 even where the
        // next clause would accept it as 500-004.
        return Error_VexaNodeCommunication(error.what());
    }
    catch (const vexa::Error_Communication& error)
    {
        return Error_VexaCommunication(error.what());
    }
    catch (const vexa::Error_InvalidSerialPort& error)
    {
        // The three specific connection failures come before Error_Connection, so the page gets
        // 500-009 to 500-011 for them and the general 500-005 is left for the rest.
        return Error_VexaInvalidSerialPort(error.what());
    }
    catch (const vexa::Error_InvalidTcpServer& error)
    {
        return Error_VexaInvalidTcpServer(error.what());
    }
    catch (const vexa::Error_InvalidUnixSocket& error)
    {
        return Error_VexaInvalidUnixSocket(error.what());
    }
    catch (const vexa::Error_Connection& error)
    {
        return Error_VexaConnection(error.what());
    }
    catch (const vexa::Error_GyxCmdFailed& error)
    {
        return Error_VexaGyxCmdFailed(error.what());
    }
    catch (const vexa::Error_InvalidNodeConfig& error)
    {
        // Ahead of Error_InvalidConfig for the same reason: 500-008 rather than the broader
        // 500-007.
        return Error_VexaInvalidNodeConfig(error.what());
    }
    catch (const vexa::Error_InvalidConfig& error)
    {
        return Error_VexaInvalidConfig(error.what());
    }
    catch (const vexa::Error_NoData& error)
    {
        return Error_VexaNoData(error.what());
    }
    catch (const vexa::Error_NotSupported& error)
    {
        return Error_VexaNotSupported(error.what());
    }
    catch (const vexa::Error_UnknownSampleRate& error)
    {
        return Error_VexaUnknownSampleRate(error.what());
    }
    catch (const StorageFaults::StoringStopped&)
    {
        // stopCause() may hold no value when it is asked; the reply then names a full disk.
        return notStoredRefusal(StorageFaults::stopCause().value_or(StorageFaults::Cause::diskFull));
    }
    catch (const std::exception& error)
    {
        // A write of the request into the repository database that found the disk full and was not refused
        // where it failed. (A full disk under a file the user chose is that file's own failure.)
        if (dynamic_cast<const SqliteWrap::Code<SqliteWrap::Result::Full>*>(&error) != nullptr)
        {
            // The full disk is reported to StorageFaults before the reply is built, and the cause
            // is passed on directly instead of being asked back.
            StorageFaults::stopStoring(error.what());
            return notStoredRefusal(StorageFaults::Cause::diskFull);
        }
        // Also where std::bad_function_call ends, which run() throws for an empty handler, and the
        // std::logic_error of apiErrorMessage.
        return Error_Unknown(error.what());
    }
    catch (...)
    {
        // A thrown value that is no std::exception has no text to read, so the message is the
        // row's fixed one.
        return Error_Unknown();
    }
}

} // namespace Quennix
