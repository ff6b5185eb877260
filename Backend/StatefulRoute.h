// The frame every activity route of a device follows on the device's one activity slot: POST starts an
// activity, GET polls it, DELETE cancels it. A route holds the slot's request lock for its whole request, so
// the starts, polls and cancels of one device (and the worker joins they wait for) run one at a time. The
// slot's pointer also changes under a short lock of its own, through which the page pushes and a lost
// connection reach the current activity without waiting behind a cancel.
//
// Slot: empty --POST--> live --its own work--> finished --GET reading the final status, DELETE--> empty
// A finished activity keeps blocking other starts until the page has read its final status once.
#pragma once

#include "Backend/ApiCallHandler.h"
#include "Backend/RequestParams.h"
#include "Backend/Stateful.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>

namespace Quennix
{

// The reply of every activity route: the status as a 32-bit integer, then the percentage as a float; a failed
// status may be followed by the reason as a string.
void writeStatefulStatus(ApiCallHandler::ResponseBody& reply, StatefulStatus status, float percent);

// A device's activity slot: the lock a route holds for its whole request, the owning pointer, and the short
// lock that every change of the pointer also takes.
class StatefulSlot
{
public:
    StatefulSlot(std::mutex& requestLock, std::unique_ptr<Stateful>& current, std::mutex& shortLock)
        : requestLock_(requestLock), current_(current), shortLock_(shortLock)
    {
    }

    std::mutex& requestLock() const { return requestLock_; }
    // The current activity; only with the request lock held.
    Stateful* current() const { return current_.get(); }
    // The current activity's type, without the request lock.
    std::optional<Stateful::Type> currentType() const;
    // True while the current activity is a firmware upgrade that has not ended, without the request lock.
    bool runsFirmwareUpgrade() const;
    // Puts `activity` (or nothing) into the slot; the previous one is destroyed (its worker joined) after the
    // short lock is released. The caller holds the request lock.
    void replace(std::unique_ptr<Stateful> activity) const;
    // The device's connection went: tells the current activity, without the request lock.
    void connectionLost() const;

private:
    std::mutex& requestLock_;
    std::unique_ptr<Stateful>& current_;
    std::mutex& shortLock_;
};

// One request on an activity route, holding the slot's request lock from construction to destruction (also
// while unwinding from an error, which leaves the slot as it was).
class StatefulRequest
{
public:
    // What DELETE does with the slot after the cancel.
    enum class Clear
    {
        always,
        whenFinal,
    };
    // Whether the reply carries the activity's percentage or -1.
    enum class Percent
    {
        none,
        reported,
    };

    // Takes the request lock, then 405-001 unless the method is one of `accepted`.
    StatefulRequest(const StatefulSlot& slot, Stateful::Type type, const client::Request& request,
                    std::initializer_list<HttpMethod> accepted);

    HttpMethod method() const { return method_; }
    const StatefulSlot& slot() const { return slot_; }
    // The current activity when it is of the route's type, else null.
    Stateful* matching() const;
    // 404-013 unless there is a matching activity.
    Stateful& requireMatching() const;
    // POST: the slot is empty, or holds a matching activity whose status is final.
    bool mayStart() const;
    // POST: 409-001 unless mayStart().
    void requireMayStart() const;
    // POST: puts the built activity into the slot, replacing a finished one.
    void install(std::unique_ptr<Stateful> activity) const { slot_.replace(std::move(activity)); }
    void clear() const { slot_.replace(nullptr); }

    // GET: 404-013 unless matching; reads the status once, writes it with the percentage (and, when failed, the
    // activity's reason if it has one), and empties the slot when the status is final. Returns the status written.
    StatefulStatus poll(ApiCallHandler::ResponseBody& reply, Percent percent) const;
    // DELETE: 404-013 unless matching; cancels, writes the status read afterwards as GET does, and empties the
    // slot as `clear` says. A communication error of the cancel goes to `onCommunicationError`
    // when one is given, and the reply is still written; otherwise it propagates.
    StatefulStatus cancel(ApiCallHandler::ResponseBody& reply, Percent percent, Clear clear,
                          const std::function<void()>& onCommunicationError = {}) const;

private:
    StatefulSlot slot_;
    Stateful::Type type_;
    std::unique_lock<std::mutex> lock_;
    HttpMethod method_;
};

} // namespace Quennix
