/*
 * Both handlers answer one request through three calls in order. ProcessRequest lets the browser
 * continue, GetResponseHeaders picks the content or a 404 text as the source and reports its
 * length, and ReadResponse copies that source out piece by piece. Each handler keeps the read
 * position of its reply, so it serves one request only. A false result with a count of zero ends
 * the body.
 */
#include "shell/ResourceHandlers.h"

#include "shell/MimeTypes.h"
#include "shell/ResourceTable.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace client
{

CompiledResourceHandler::CompiledResourceHandler(std::string url, std::string path, int id)
    : url_(std::move(url)), path_(std::move(path)), id_(id)
{
}

bool CompiledResourceHandler::ProcessRequest(RequestPtr, CallbackPtr callback)
{
    callback->Continue();
    return true;
}

void CompiledResourceHandler::GetResponseHeaders(Response& response, std::int64_t& responseLength, std::string&)
{
    if (const Resource* resource = id_ ? findResource(id_) : nullptr)
    {
        response.SetStatus(200);
        response.SetStatusText("OK");
        response.SetMimeType(mimeTypeForPath(path_));
        // Compiled bytes never change while the program runs, and the browser reuses a fulfilled reply only
        // while it runs: a reload takes the page's files from its memory cache instead of across the pipe.
        response.SetHeaderMap({{"Cache-Control", "max-age=31536000"}});
        data_ = resource->data;
        size_ = resource->size;
    }
    else
    {
        response.SetStatus(404);
        response.SetStatusText("Not Found");
        response.SetMimeType("text/plain");
        // The text must stay in a member and unchanged until the reply has been read, because
        // data_ points into it.
        message_ = "resource for url: " + url_ + " not found.";
        data_ = reinterpret_cast<const unsigned char*>(message_.data());
        size_ = message_.size();
    }
    responseLength = static_cast<std::int64_t>(size_);
}

bool CompiledResourceHandler::ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, CallbackPtr)
{
    // A negative request counts as zero, and the last piece is cut to what is left: with size_
    // 1000 and offset_ 960, a request for 64 bytes yields 40, and the next one yields 0 and false.
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(bytesToRead, 0)), size_ - offset_);
    if (count)
        std::memcpy(dataOut, data_ + offset_, count);
    offset_ += count;
    bytesRead = static_cast<int>(count);
    return count > 0;
}

FileResourceHandler::FileResourceHandler(std::string path) : path_(std::move(path)) {}

bool FileResourceHandler::ProcessRequest(RequestPtr, CallbackPtr callback)
{
    std::error_code ec;
    // A folder opens as a stream on Linux but reads nothing; it is answered as missing.
    if (!std::filesystem::is_directory(path_, ec))
        file_.open(std::filesystem::absolute(path_, ec), std::ios::binary);
    callback->Continue();
    return true;
}

void FileResourceHandler::GetResponseHeaders(Response& response, std::int64_t& responseLength, std::string&)
{
    if (file_.is_open())
    {
        current_ = &file_;
        response.SetStatus(200);
        response.SetStatusText("OK");
        response.SetMimeType(mimeTypeForPath(path_));
        // Seeking to the end gives the length; without the seek back, ReadResponse would find
        // nothing to read.
        file_.seekg(0, std::ios::end);
        responseLength = static_cast<std::int64_t>(file_.tellg());
        file_.seekg(0, std::ios::beg);
        return;
    }
    current_ = &message_;
    response.SetStatus(404);
    response.SetStatusText("Not Found");
    response.SetMimeType("text/plain");
    std::error_code ec;
    std::string quoted;
    // Quotes and ampersands get an ampersand in front, so a"b&c appears as a&"b&&c.
    for (char c : std::filesystem::absolute(path_, ec).string())
    {
        if (c == '"' || c == '&')
            quoted += '&';
        quoted += c;
    }
    message_.str("file:\"" + quoted + "\" not found.");
    responseLength = static_cast<std::int64_t>(message_.str().size());
}

bool FileResourceHandler::ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, CallbackPtr)
{
    bytesRead = 0;
    if (!current_ || bytesToRead <= 0)
        return false;
    // The last read usually falls short and sets the stream's fail state; gcount still reports the
    // bytes that arrived, and the following call gets zero.
    current_->read(static_cast<char*>(dataOut), bytesToRead);
    bytesRead = static_cast<int>(current_->gcount());
    return bytesRead > 0;
}

} // namespace client
