// Waiting for a condition with a generous deadline, as tests on a loaded machine must.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport
{

// True once the condition holds; false when it still does not after `limit`.
template <class Condition>
bool eventually(Condition condition, std::chrono::steady_clock::duration limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testsupport
