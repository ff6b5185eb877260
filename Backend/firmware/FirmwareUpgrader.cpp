/*
 * Keeps the state of an upgrade run: the steps publish status and progress through atomics, while
 * the failure reason, a string, needs a mutex. Each wait or check that meets a cancel marks the
 * run canceled before the exception goes on.
 */
#include "Backend/firmware/FirmwareUpgrader.h"

#include "vexa/core/Error.h"

#include <boost/thread/thread.hpp>

namespace Quennix
{

void FirmwareUpgrader::checkInterrupt()
{
    try
    {
        boost::this_thread::interruption_point();
    }
    catch (const boost::thread_interrupted&)
    {
        markCanceled();
        throw;
    }
}

void FirmwareUpgrader::markCanceled()
{
    progress_.store(noProgress);
    status_.store(StatefulStatus::canceled);
}

void FirmwareUpgrader::setProgress(float percent)
{
    progress_.store(percent);
    if (onProgress_)
        onProgress_(percent);
}

void FirmwareUpgrader::startStep(StatefulStatus status)
{
    progress_.store(noProgress);
    checkInterrupt();
    status_.store(status);
}

void FirmwareUpgrader::pause(std::chrono::milliseconds duration)
{
    try
    {
        clock_.sleep(duration);
    }
    catch (const boost::thread_interrupted&)
    {
        markCanceled();
        throw;
    }
}

// The first call isn't counted as a repeat: 60 repeats allow 61 calls, and the last error is
// rethrown. Other exceptions leave at once.
void FirmwareUpgrader::retried(int repeats, const std::function<void()>& command)
{
    for (int call = 0;; ++call)
    {
        try
        {
            command();
            return;
        }
        catch (const vexa::Error_Communication&)
        {
            if (call >= repeats)
                throw;
        }
        checkInterrupt();
    }
}

bool FirmwareUpgrader::failed(const std::string& reason)
{
    if (!reason.empty())
    {
        // The lock ends with this block, before startStep, which may throw on a cancel.
        std::lock_guard lock(reasonLock_);
        failureReason_ = reason;
    }
    startStep(StatefulStatus::failed);
    return false;
}

std::string FirmwareUpgrader::failureReason() const
{
    std::lock_guard lock(reasonLock_);
    return failureReason_;
}

} // namespace Quennix
