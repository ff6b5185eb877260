// ApiCallHandler: the bridge between one API request of the page and its route handler, and the error
// family in which every failure reaches the page.
//
// One ApiCallHandler answers one request as the browser runtime's resource handler:
//
//   created (status 0)
//     -> ProcessRequest: status by method, worker thread started    (refused methods: false, no worker)
//     -> run (worker): handler fills the body, or its failure becomes the JSON error reply
//     -> callback Continue (worker)
//     -> GetResponseHeaders, ReadResponse until false (browser)
//     -> destroyed when the last of the browser's and the worker's references goes
//
// No lock guards the reply members: the worker writes them only before Continue and the browser reads them
// only after it. Workers are detached; they are counted so that shut-down can wait for them before the
// program's static objects go away (waitForWorkers).
//
// An error's class fixes the HTTP status and status text of the reply; each leaf adds a three-digit
// sub-code and a message, both from its row of the table in Backend/ApiErrorTable.h. The reply body of a failed request
// is the error's JSON form, with the members "errorcode" (such as "404-012") and "message". Device-library errors are
// translated into this family by one fixed table (translateException), so the page sees the same names and codes.
#pragma once

#include "Backend/ApiErrorTable.h"
#include "Backend/Xdr.h"
#include "runtime/ResourceHandler.h"

#include <boost/json/object.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace Quennix
{

class ApiCallHandler : public client::ResourceHandler
{
public:
    // The reply body a route handler fills.
    class ResponseBody : public Xdr
    {
    };

    // A route handler: reads what it needs from the request and writes its reply into the body, or throws.
    using Handler = std::function<void(const client::Request& request, ResponseBody& body)>;

    explicit ApiCallHandler(Handler handler);

    // GET 200 "OK", POST and PUT 201 "Created", DELETE 204 "No Content". Any other method (HEAD, OPTIONS,
    // PATCH ...) is answered 405-001 at once, and a body over its route's limit 400-007, without a worker.
    bool ProcessRequest(client::RequestPtr request, client::CallbackPtr callback) override;
    void GetResponseHeaders(client::Response& response, std::int64_t& responseLength,
                            std::string& redirectUrl) override;
    bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, client::CallbackPtr callback) override;
    bool CanGetCookie() override { return true; }
    bool CanSetCookie() override { return true; }
    // A worker already started runs to its end; the browser drops its reply.
    void Cancel() override {}

    // The longest request body of a route family: the page's documents and the files written from its
    // text, firmware images, and everything else (a handful of XDR items).
    // A document of a megabyte and the items around it.
    static constexpr std::size_t documentBodyLimit = (1u << 20) + (64u << 10);
    // About the largest binary upload the runtime carries.
    static constexpr std::size_t firmwareBodyLimit = 5u << 20;
    static constexpr std::size_t bodyLimit = 64u << 10;
    static std::size_t bodyLimitOf(const std::string& url);

    // Request workers still running.
    static int liveWorkers();
    // Waits until no request worker runs, at most `limit`; true when none is left. Shut-down calls it
    // before the program's static objects are destroyed.
    static bool waitForWorkers(std::chrono::milliseconds limit);

    class Error : public std::runtime_error
    {
    public:
        Error(int status, std::string statusText, std::string errorCode, const std::string& message);
        ~Error() override = default;

        // Status and sub-code as three digits each, joined by "-": (404, 12) gives "404-012".
        static std::string errorCodeText(int status, int subCode);
        std::string statusText() const { return statusText_; }
        const std::string& errorCode() const { return errorCode_; }
        virtual boost::json::object toJson() const;
        // The reply body: the JSON object with one member per line.
        std::string toJsonText() const;

        int httpStatus;

    private:
        std::string statusText_;
        std::string errorCode_;
    };

    // One class per HTTP status; the leaves below derive from these.
    class _Error_BadRequest : public Error
    {
    public:
        _Error_BadRequest(int subCode, const std::string& message);
    };
    class _Error_Forbidden : public Error
    {
    public:
        explicit _Error_Forbidden(const std::string& message);
    };
    class Error_NotFound : public Error
    {
    public:
        Error_NotFound(int subCode, const std::string& message);
    };
    class _Error_MethodNotAllowed : public Error
    {
    public:
        explicit _Error_MethodNotAllowed(const std::string& message);
    };
    class _Error_Conflict : public Error
    {
    public:
        explicit _Error_Conflict(const std::string& message);
    };
    class _Error_InternalServer : public Error
    {
    public:
        _Error_InternalServer(int subCode, const std::string& message);
    };
    class _Error_ServiceUnavailable : public Error
    {
    public:
        _Error_ServiceUnavailable(int subCode, const std::string& message);
    };

    // 400-001: name + " parameter not specified."
    class Error_MissingInputParameter : public _Error_BadRequest
    {
    public:
        explicit Error_MissingInputParameter(const std::string& name);
    };
    // 400-007
    class Error_InvalidXdrData : public _Error_BadRequest
    {
    public:
        Error_InvalidXdrData();
        explicit Error_InvalidXdrData(const std::string& detail);
    };
    // 403-001
    class Error_Filesystem : public _Error_Forbidden
    {
    public:
        explicit Error_Filesystem(const std::string& detail);
    };
    // 404-001
    class Error_MissingSensor : public Error_NotFound
    {
    public:
        explicit Error_MissingSensor(const std::string& name);
    };
    // 404-002
    class Error_MissingChannel : public Error_NotFound
    {
    public:
        Error_MissingChannel();
    };
    // 404-003
    class Error_MissingTimeSeriesStream : public Error_NotFound
    {
    public:
        Error_MissingTimeSeriesStream();
    };
    // 404-005
    class Error_MissingMatrixStream : public Error_NotFound
    {
    public:
        Error_MissingMatrixStream();
    };
    // 404-010
    class Error_MissingHistogramStream : public Error_NotFound
    {
    public:
        Error_MissingHistogramStream();
    };
    // 404-012
    class Error_MissingBaseStation : public Error_NotFound
    {
    public:
        Error_MissingBaseStation();
        explicit Error_MissingBaseStation(const std::string& name);
    };
    // 404-013
    class Error_NotInProgress : public Error_NotFound
    {
    public:
        Error_NotInProgress();
        explicit Error_NotInProgress(const std::string& activityName);
    };
    // 405-001
    class Error_HttpMethodNotAllowed : public _Error_MethodNotAllowed
    {
    public:
        explicit Error_HttpMethodNotAllowed(const std::string& method);
    };
    // 409-001
    class Error_AlreadyInProgress : public _Error_Conflict
    {
    public:
        Error_AlreadyInProgress();
    };
    // 500-001
    class Error_Unknown : public _Error_InternalServer
    {
    public:
        Error_Unknown();
        explicit Error_Unknown(const std::string& text);
    };
    // 500-002: a system error text (the platform's counterpart of an HRESULT).
    class Error_Hresult : public _Error_InternalServer
    {
    public:
        explicit Error_Hresult(const std::string& text);
    };

    // 500-003 to 500-015: device-library errors, their text unchanged.
    template <ApiErrorId Id> class _Error_Vexa : public _Error_InternalServer
    {
    public:
        explicit _Error_Vexa(const std::string& message) : _Error_InternalServer(apiErrorRow(Id).subCode, message) {}
    };
    class Error_VexaBadDataType : public _Error_Vexa<ApiErrorId::VexaBadDataType>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaCommunication : public _Error_Vexa<ApiErrorId::VexaCommunication>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaConnection : public _Error_Vexa<ApiErrorId::VexaConnection>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaGyxCmdFailed : public _Error_Vexa<ApiErrorId::VexaGyxCmdFailed>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaInvalidConfig : public _Error_Vexa<ApiErrorId::VexaInvalidConfig>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaInvalidNodeConfig : public _Error_Vexa<ApiErrorId::VexaInvalidNodeConfig>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaInvalidSerialPort : public _Error_Vexa<ApiErrorId::VexaInvalidSerialPort>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaInvalidTcpServer : public _Error_Vexa<ApiErrorId::VexaInvalidTcpServer>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaInvalidUnixSocket : public _Error_Vexa<ApiErrorId::VexaInvalidUnixSocket>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaNoData : public _Error_Vexa<ApiErrorId::VexaNoData>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaNodeCommunication : public _Error_Vexa<ApiErrorId::VexaNodeCommunication>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaNotSupported : public _Error_Vexa<ApiErrorId::VexaNotSupported>
    {
        using _Error_Vexa::_Error_Vexa;
    };
    class Error_VexaUnknownSampleRate : public _Error_Vexa<ApiErrorId::VexaUnknownSampleRate>
    {
        using _Error_Vexa::_Error_Vexa;
    };

    // 503-001
    class Error_NotConnected : public _Error_ServiceUnavailable
    {
    public:
        Error_NotConnected();
        explicit Error_NotConnected(const std::string& deviceName);
    };
    // 503-002
    class Error_TargetLocked : public _Error_ServiceUnavailable
    {
    public:
        Error_TargetLocked();
        explicit Error_TargetLocked(const std::string& target);
    };
    // 503-003
    class Error_DuplicateDevice : public _Error_ServiceUnavailable
    {
    public:
        explicit Error_DuplicateDevice(const std::string& connection);
    };

    // The API error that a failure thrown by a route handler becomes: an API error unchanged, a
    // device-library error its 500-0xx class, any other exception 500-001 with its text, anything
    // else 500-001 alone.
    static Error translateException(std::exception_ptr failure);

private:
    // The error a request is answered with before its route runs: a method no route takes, or a body
    // over the limit of its route's family.
    static std::optional<Error> refusal(const client::Request& request);
    void run(const client::Request& request);
    void replyWithError(const Error& error);

    Handler handler_;
    int status_ = 0;
    std::string statusText_;
    std::string mimeType_;
    ResponseBody body_;
    std::size_t readOffset_ = 0;
};

} // namespace Quennix
