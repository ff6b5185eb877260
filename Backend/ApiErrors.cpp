// The API error family of ApiCallHandler and the translation of other failures into it.
#include "Backend/ApiCallHandler.h"

#include "vexa/core/Error.h"

#include <boost/json/serialize.hpp>

#include <cstdio>

namespace Quennix
{

using Error = ApiCallHandler::Error;

Error::Error(int status, std::string statusText, std::string errorCode, const std::string& message)
    : std::runtime_error(message), httpStatus(status), statusText_(std::move(statusText)),
      errorCode_(std::move(errorCode))
{
}

std::string Error::errorCodeText(int status, int subCode)
{
    char text[32];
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

std::string Error::toJsonText() const
{
    std::string text = "{\n";
    bool first = true;
    for (const auto& member : toJson())
    {
        if (!first)
            text += ",\n";
        first = false;
        text += "    " + boost::json::serialize(boost::json::string(member.key())) + " : " +
                boost::json::serialize(member.value());
    }
    return text + "\n}";
}

ApiCallHandler::_Error_BadRequest::_Error_BadRequest(int subCode, const std::string& message)
    : Error(400, "Bad Request", errorCodeText(400, subCode), message)
{
}

ApiCallHandler::_Error_Forbidden::_Error_Forbidden(const std::string& message)
    : Error(403, "Forbidden", errorCodeText(403, 1), message)
{
}

ApiCallHandler::Error_NotFound::Error_NotFound(int subCode, const std::string& message)
    : Error(404, "Not Found", errorCodeText(404, subCode), message)
{
}

ApiCallHandler::_Error_MethodNotAllowed::_Error_MethodNotAllowed(const std::string& message)
    : Error(405, "Method Not Allowed", errorCodeText(405, 1), message)
{
}

ApiCallHandler::_Error_Conflict::_Error_Conflict(const std::string& message)
    : Error(409, "Conflict", errorCodeText(409, 1), message)
{
}

ApiCallHandler::_Error_InternalServer::_Error_InternalServer(int subCode, const std::string& message)
    : Error(500, "Internal Server Error", errorCodeText(500, subCode), message)
{
}

ApiCallHandler::_Error_ServiceUnavailable::_Error_ServiceUnavailable(int subCode, const std::string& message)
    : Error(503, "Service Unavailable", errorCodeText(503, subCode), message)
{
}

ApiCallHandler::Error_MissingInputParameter::Error_MissingInputParameter(const std::string& name)
    : _Error_BadRequest(1, name + " parameter not specified.")
{
}

ApiCallHandler::Error_InvalidXdrData::Error_InvalidXdrData() : _Error_BadRequest(7, "Invalid XDR Data.") {}

ApiCallHandler::Error_InvalidXdrData::Error_InvalidXdrData(const std::string& detail)
    : _Error_BadRequest(7, "Invalid XDR Data: " + detail + ".")
{
}

ApiCallHandler::Error_Filesystem::Error_Filesystem(const std::string& detail)
    : _Error_Forbidden("A filesystem operation failed: " + detail + ".")
{
}

ApiCallHandler::Error_MissingSensor::Error_MissingSensor(const std::string& name)
    : Error_NotFound(1, "A Sensor name was used that doesn't exist (Sensor: " + name + ").")
{
}

ApiCallHandler::Error_MissingChannel::Error_MissingChannel()
    : Error_NotFound(2, "A Channel name was used that doesn't exist.")
{
}

ApiCallHandler::Error_MissingTimeSeriesStream::Error_MissingTimeSeriesStream()
    : Error_NotFound(3, "Specified Channel does not have any time-series streams.")
{
}

ApiCallHandler::Error_MissingMatrixStream::Error_MissingMatrixStream()
    : Error_NotFound(5, "Specified Channel does not have any matrix streams.")
{
}

ApiCallHandler::Error_MissingBaseStation::Error_MissingBaseStation()
    : Error_NotFound(12, "A BaseStation name was used that doesn't exist.")
{
}

ApiCallHandler::Error_MissingBaseStation::Error_MissingBaseStation(const std::string& name)
    : Error_NotFound(12, "A BaseStation name was used that doesn't exist (BaseStation: " + name + ").")
{
}

ApiCallHandler::Error_NotInProgress::Error_NotInProgress()
    : Error_NotFound(13, "The stateful activity is not in progress.")
{
}

ApiCallHandler::Error_NotInProgress::Error_NotInProgress(const std::string& activityName)
    : Error_NotFound(13, "The stateful activity (" + activityName + ") is not in progress.")
{
}

ApiCallHandler::Error_HttpMethodNotAllowed::Error_HttpMethodNotAllowed(const std::string& method)
    : _Error_MethodNotAllowed("Method (" + method + ") Not Allowed.")
{
}

ApiCallHandler::Error_AlreadyInProgress::Error_AlreadyInProgress()
    : _Error_Conflict("A stateful activity is already in progress.")
{
}

ApiCallHandler::Error_Unknown::Error_Unknown() : _Error_InternalServer(1, "Unknown Error Occurred.") {}

ApiCallHandler::Error_Unknown::Error_Unknown(const std::string& text)
    : _Error_InternalServer(1, "Unknown Error Occurred: " + text + ".")
{
}

ApiCallHandler::Error_Hresult::Error_Hresult(const std::string& text)
    : _Error_InternalServer(2, "Hresult Error Occurred: " + text + ".")
{
}

ApiCallHandler::Error_NotConnected::Error_NotConnected() : _Error_ServiceUnavailable(1, "The device is not connected.")
{
}

ApiCallHandler::Error_NotConnected::Error_NotConnected(const std::string& deviceName)
    : _Error_ServiceUnavailable(1, "The device (" + deviceName + ") is not connected.")
{
}

ApiCallHandler::Error_TargetLocked::Error_TargetLocked()
    : _Error_ServiceUnavailable(2, "The target of the command is locked.")
{
}

ApiCallHandler::Error_TargetLocked::Error_TargetLocked(const std::string& target)
    : _Error_ServiceUnavailable(2, "The target of the command is locked: " + target + ".")
{
}

ApiCallHandler::Error_DuplicateDevice::Error_DuplicateDevice(const std::string& connection)
    : _Error_ServiceUnavailable(3, "A device is already connected on " + connection + ".")
{
}

// The catch order is the mapping: a subclass stands before its base, and API errors before everything,
// because they are std::exceptions too.
Error ApiCallHandler::translateException(std::exception_ptr failure)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const Error& error)
    {
        return error;
    }
    catch (const vexa::Error_BadDataType& error)
    {
        return Error_VexaBadDataType(error.what());
    }
    catch (const vexa::Error_NodeCommunication& error)
    {
        return Error_VexaNodeCommunication(error.what());
    }
    catch (const vexa::Error_Communication& error)
    {
        return Error_VexaCommunication(error.what());
    }
    catch (const vexa::Error_InvalidSerialPort& error)
    {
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
    catch (const std::exception& error)
    {
        return Error_Unknown(error.what());
    }
    catch (...)
    {
        return Error_Unknown();
    }
}

} // namespace Quennix
