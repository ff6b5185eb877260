// The two answers of the URL handlers: a file compiled into the program, and a file on disk.
// Each gives a status line, a MIME type and a length, then the bytes; a missing file is a 404 page.
#pragma once

#include "runtime/ResourceHandler.h"

#include <fstream>
#include <sstream>
#include <string>

namespace client
{

class CompiledResourceHandler : public ResourceHandler
{
public:
    // `url` is the normalised URL text, `path` its path (for the MIME type), `id` its resource id (0: none).
    CompiledResourceHandler(std::string url, std::string path, int id);

    bool ProcessRequest(RequestPtr request, CallbackPtr callback) override;
    void GetResponseHeaders(Response& response, std::int64_t& responseLength, std::string& redirectUrl) override;
    bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, CallbackPtr callback) override;

private:
    std::string url_;
    std::string path_;
    int id_;
    const unsigned char* data_ = nullptr;
    std::string message_;
    std::size_t size_ = 0;
    std::size_t offset_ = 0;
};

class FileResourceHandler : public ResourceHandler
{
public:
    explicit FileResourceHandler(std::string path);

    bool ProcessRequest(RequestPtr request, CallbackPtr callback) override;
    void GetResponseHeaders(Response& response, std::int64_t& responseLength, std::string& redirectUrl) override;
    bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, CallbackPtr callback) override;

private:
    std::string path_;
    std::ifstream file_;
    std::istringstream message_;
    std::istream* current_ = nullptr;
};

} // namespace client
