// How the request hook answers API paths: the route table's handler wrapped in an API request
// handler, and route failures turned into handlers that throw on the request's worker.
#include "shell/ClientHandlerStd.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/Backend.h"
#include "Backend/RequestParams.h"
#include "shell/MimeTypes.h"
#include "shell/ResourceHandlers.h"
#include "shell/ServiceOrigin.h"

namespace client
{

ResourceHandlerPtr failingApiHandler(std::function<void()> fail)
{
    return std::make_shared<Quennix::ApiCallHandler>([fail](const Request&, Quennix::ApiCallHandler::ResponseBody&)
                                                     { fail(); });
}

ResourceHandlerPtr routeApiRequest(const std::string& route, const std::string& query, const std::string& path)
{
    try
    {
        return std::make_shared<Quennix::ApiCallHandler>(Quennix::route(route, Quennix::urlDecode(query)));
    }
    catch (const std::out_of_range&)
    {
        // No route ends in a page file's extension: such a path is a page file the program does not have.
        if (mimeTypeForPath(path) != "application/octet-stream")
            return std::make_shared<CompiledResourceHandler>(serviceOrigin() + path, path, 0);
        return failingApiHandler(
            [path] { throw Quennix::ApiCallHandler::Error_VexaBadDataType(path + " could not be found"); });
    }
    catch (const Quennix::ApiCallHandler::Error_TargetLocked&)
    {
        return failingApiHandler([] { throw Quennix::ApiCallHandler::Error_TargetLocked(); });
    }
}

} // namespace client
