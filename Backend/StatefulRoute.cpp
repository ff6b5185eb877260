/*
 * Carries a request on an activity route from the method check to the reply. A StatefulRequest
 * takes the request lock, looks at the slot's activity, and polls, cancels or replaces it; the
 * slot swaps its pointer under the short lock. Callers without the request lock take the short
 * lock alone, which keeps the activity alive while they use it. Where both are held, the request
 * lock is taken first.
 */
#include "Backend/StatefulRoute.h"

#include "vexa/core/Error.h"

namespace Quennix
{

void writeStatefulStatus(ApiCallHandler::ResponseBody& reply, StatefulStatus status, float percent)
{
    reply.writeRaw32(static_cast<std::int32_t>(status));
    reply.writeRaw32(percent);
}

namespace
{

// The status read once, then the percentage and a failed activity's reason, read after it.
StatefulStatus writeActivity(ApiCallHandler::ResponseBody& reply, Stateful& activity, StatefulRequest::Percent percent)
{
    const StatefulStatus status = activity.status();
    writeStatefulStatus(reply, status,
                        percent == StatefulRequest::Percent::reported ? activity.percentComplete() : -1.0f);
    if (status == StatefulStatus::failed)
        if (const std::string reason = activity.failureReason(); !reason.empty())
            reply.writeString(reason);
    return status;
}

} // namespace

std::optional<Stateful::Type> StatefulSlot::currentType() const
{
    std::lock_guard lock(shortLock_);
    if (!current_)
        return std::nullopt;
    return current_->type;
}

bool StatefulSlot::runsFirmwareUpgrade() const
{
    std::lock_guard lock(shortLock_);
    return current_ &&
           (current_->type == Stateful::baseFirmwareUpgrade || current_->type == Stateful::nodeFirmwareUpgrade) &&
           !isFinal(current_->status());
}

// Swapping leaves the old activity in the parameter, so its destructor runs with the short lock
// free. Destroyed under the lock, it would make connectionLost and currentType wait for its worker
// to end.
void StatefulSlot::replace(std::unique_ptr<Stateful> activity) const
{
    {
        std::lock_guard lock(shortLock_);
        current_.swap(activity);
    }
    // `activity` now holds the previous one, which may join its worker here.
}

void StatefulSlot::connectionLost() const
{
    std::lock_guard lock(shortLock_);
    if (current_)
        current_->connectionLost();
}

// Members are initialised in the order of their declaration, so the lock is held before the method
// is read. A refused method throws after that, and the unwinding of lock_ releases the slot.
StatefulRequest::StatefulRequest(const StatefulSlot& slot, Stateful::Type type, const client::Request& request,
                                 std::initializer_list<HttpMethod> accepted)
    : slot_(slot), type_(type), lock_(slot.requestLock()), method_(getHttpMethod(request.GetMethod()))
{
    for (const HttpMethod allowed : accepted)
        if (method_ == allowed)
            return;
    throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
}

Stateful* StatefulRequest::matching() const
{
    Stateful* current = slot_.current();
    return current && current->type == type_ ? current : nullptr;
}

Stateful& StatefulRequest::requireMatching() const
{
    Stateful* activity = matching();
    if (!activity)
        throw ApiCallHandler::Error_NotInProgress();
    return *activity;
}

// With a finished RF sweep in the slot, a new RF sweep may start, but a shunt calibration may not
// until a poll or cancel has emptied the slot.
bool StatefulRequest::mayStart() const
{
    if (!slot_.current())
        return true;
    Stateful* activity = matching();
    return activity && isFinal(activity->status());
}

void StatefulRequest::requireMayStart() const
{
    if (!mayStart())
        throw ApiCallHandler::Error_AlreadyInProgress();
}

StatefulStatus StatefulRequest::poll(ApiCallHandler::ResponseBody& reply, Percent percent) const
{
    const StatefulStatus status = writeActivity(reply, requireMatching(), percent);
    // clear() destroys the activity, so the caller gets the local copy of the status. The next
    // poll finds the slot empty and ends in 404-013.
    if (isFinal(status))
        clear();
    return status;
}

StatefulStatus StatefulRequest::cancel(ApiCallHandler::ResponseBody& reply, Percent percent, Clear clear,
                                       const std::function<void()>& onCommunicationError) const
{
    Stateful& activity = requireMatching();
    try
    {
        activity.cancel();
    }
    catch (const vexa::Error_Communication&)
    {
        if (!onCommunicationError)
            throw;
        onCommunicationError();
    }
    const StatefulStatus status = writeActivity(reply, activity, percent);
    // With whenFinal, an activity that still reports notComplete after the cancel stays in the
    // slot, so the page can poll it to its end.
    if (clear == Clear::always || isFinal(status))
        this->clear();
    return status;
}

} // namespace Quennix
