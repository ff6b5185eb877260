/*
 * Implements what streams of every kind share: type names, the stream's folder, the page's
 * live-flow switch and the wrapping of live data. pushLiveData asks the concrete stream whether
 * something waits and passes liveSource_ on; the callback given to that source in the constructor
 * takes the data and wraps it. The callback holds a bare `this`, so the source has to be closed
 * before the concrete part is destroyed.
 */
#include "Backend/storage/Stream.h"

#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "Backend/storage/RepositoryFolder.h"

#include <map>
#include <stdexcept>

namespace Quennix
{

namespace
{

const std::map<std::uint16_t, std::string>& typeNames()
{
    static const std::map<std::uint16_t, std::string> names{
        {Stream::timeseries, "timeseries"},
        {Stream::histogram, "histogram"},
        {Stream::matrix, "matrix"},
    };
    return names;
}

} // namespace

std::string Stream::typeName(std::uint16_t type)
{
    const auto found = typeNames().find(type);
    if (found == typeNames().end())
        throw std::runtime_error("undefined channel type");
    return found->second;
}

std::uint16_t Stream::typeFromName(const std::string& name)
{
    for (const auto& [type, typeName] : typeNames())
        if (typeName == name)
            return type;
    throw std::runtime_error("undefined channel type");
}

// An unknown type throws from typeName while folder_ is initialised, before a folder is created.
Stream::Stream(std::int64_t id, const StreamOwner& owner, std::uint16_t type)
    : DbDevice(id), type_(type), folder_(owner.channelFolder / "streams" / typeName(type)),
      channelName_(owner.channelName), sensorName_(owner.sensorName), database_(owner.database),
      activity_(owner.activity),
      liveSource_(std::make_shared<LivePushSource>(
          [this]
          {
              const std::string data = takeLiveData();
              // Returned unwrapped, since the brackets and names would make "nothing waits" look
              // like an item.
              if (data.empty())
                  return data;
              return "[" + javaScriptString(sensorName_) + "," + javaScriptString(channelName_) + ",\"" +
                     typeName(type_) + "\"," + data + "]";
          }))
{
    RepositoryFolder::createFolders(folder_);
}

Stream::~Stream()
{
    closeLiveData();
}

void Stream::closeLiveData()
{
    liveSource_->close();
}

void Stream::pushLiveData()
{
    if (liveDataWaiting())
        pushLiveDataSoon(liveSource_);
}

ApiCallHandler::Handler Stream::delegate(const std::string& path, const std::string&)
{
    if (path != "flow/")
        throw std::out_of_range(noRouteText(path));
    // The handler shares ownership, so the stream outlives the call; shared_from_this needs a
    // shared_ptr to hold the stream already.
    return [stream = shared_from_this()](const client::Request& request, ApiCallHandler::ResponseBody& reply)
    { stream->apiFlow(request, reply); };
}

void Stream::apiFlow(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    switch (getHttpMethod(request.GetMethod()))
    {
    case HttpMethod::Post:
    {
        requireNoBody(request);
        // Held until endTime() is read, so no other holder of flowMutex comes between the switch
        // and the reported time.
        std::lock_guard lock(flowMutex);
        flowOn_ = true;
        reply.writeRaw64(endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX));
        return;
    }
    case HttpMethod::Delete:
    {
        requireNoBody(request);
        std::lock_guard lock(flowMutex);
        flowOn_ = false;
        return;
    }
    default:
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    }
}

} // namespace Quennix
