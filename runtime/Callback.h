// The completion callback that a resource handler receives with its request.
#pragma once

#include <memory>

namespace client
{

// Continue tells the runtime that the handler's reply is ready; it may be called from any thread,
// once. Cancel drops the request instead.
class Callback
{
public:
    virtual ~Callback() = default;

    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};

using CallbackPtr = std::shared_ptr<Callback>;

} // namespace client
