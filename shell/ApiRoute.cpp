#include "shell/ClientHandlerStd.h"

#include <cstring>

namespace client
{

namespace
{

// Placeholder until the API request handler exists: a 500 with the error's text.
class FailingHandler : public ResourceHandler
{
public:
    explicit FailingHandler(std::function<void()> fail) : fail_(std::move(fail)) {}
    bool ProcessRequest(RequestPtr, CallbackPtr callback) override
    {
        try
        {
            fail_();
        }
        catch (const std::exception& e)
        {
            body_ = e.what();
        }
        callback->Continue();
        return true;
    }
    void GetResponseHeaders(Response& response, std::int64_t& length, std::string&) override
    {
        response.SetStatus(500);
        response.SetMimeType("application/json");
        length = static_cast<std::int64_t>(body_.size());
    }
    bool ReadResponse(void* out, int toRead, int& read, CallbackPtr) override
    {
        read = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(toRead), body_.size() - offset_));
        std::memcpy(out, body_.data() + offset_, static_cast<std::size_t>(read));
        offset_ += static_cast<std::size_t>(read);
        return read > 0;
    }

private:
    std::function<void()> fail_;
    std::string body_;
    std::size_t offset_ = 0;
};

} // namespace

ResourceHandlerPtr failingApiHandler(std::function<void()> fail)
{
    return std::make_shared<FailingHandler>(std::move(fail));
}

} // namespace client
