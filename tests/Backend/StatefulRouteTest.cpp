// The activity-route frame on a slot of its own, with activities whose status the test sets: which
// requests start, poll, cancel or refuse, what they answer and what they leave in the slot.
#include "Backend/StatefulRoute.h"
#include "Backend/Xdr.h"
#include "vexa/core/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Quennix;

namespace
{

// An activity whose status the test sets; its cancel makes it canceled, or fails as the test says.
class FakeActivity : public Stateful
{
public:
    FakeActivity(Type type, StatefulStatus status, std::atomic<int>* destroyed = nullptr)
        : Stateful(type), status_(status), destroyed_(destroyed)
    {
    }
    // Counting here lets a test tell a freed or replaced activity from one that is merely out of
    // reach.
    ~FakeActivity() override
    {
        if (destroyed_)
            ++*destroyed_;
    }
    StatefulStatus status() override { return status_; }
    // 42.5 is exact in binary, so it survives the trip through the reply and can be compared with
    // EXPECT_EQ.
    float percentComplete() override { return 42.5f; }
    void cancel() override
    {
        // Thrown before the status changes, so a failed cancel leaves the activity as it was, for
        // instance still notComplete.
        if (cancelFails)
            throw vexa::Error_Communication("no answer");
        status_ = StatefulStatus::canceled;
    }
    void connectionLost() override
    {
        // A final status stays as it is; only an unfinished activity turns into a failed one.
        if (!isFinal(status_))
            status_ = StatefulStatus::failed;
    }
    bool cancelFails = false;

private:
    std::atomic<StatefulStatus> status_;
    std::atomic<int>* destroyed_;
};

// Owns what a route works on. Each view() refers to the same two locks and the same pointer, so
// requests made one after another or on several threads meet in one slot, which has to outlive
// them.
struct Slot
{
    std::mutex requestLock;
    std::unique_ptr<Stateful> current;
    std::mutex shortLock;
    StatefulSlot view() { return StatefulSlot(requestLock, current, shortLock); }
};

// Runs the request and returns the error code a client would be answered with. Objects created
// inside the request are destroyed before the handler runs, so a route made there has let go of
// the slot by the time this returns.
std::string errorOf(const std::function<void()>& request)
{
    try
    {
        request();
    }
    catch (...)
    {
        return ApiCallHandler::translateException(std::current_exception()).errorCode();
    }
    return "no error";
}

struct Reply
{
    // As the tables below use it: 0 success, 1 canceled, 2 failed, 3 notComplete, 4 initializing.
    std::int32_t status;
    float percent;
};

Reply readReply(const ApiCallHandler::ResponseBody& body)
{
    Xdr reply(std::vector<Xdr::Bytes>{Xdr::Bytes(body)});
    Reply read{};
    // The order of the reads is the order in the reply: first the status, then the percentage.
    read.status = static_cast<std::int32_t>(reply.readUint());
    read.percent = reply.readFloat();
    reply.readEnd();
    return read;
}

// PUT is not among them, so the PUT row ends in 405-001 and the running activity stays in the
// slot.
constexpr auto kAll = {HttpMethod::Get, HttpMethod::Post, HttpMethod::Delete};
using Percent = StatefulRequest::Percent;
using Clear = StatefulRequest::Clear;

TEST(StatefulRouteTest, OneRequestOnTheSlot)
{
    enum class Action
    {
        poll,
        // The reply then carries -1 as percentage, although the activity itself would say 42.5.
        pollNoPercent,
        cancelAlways,
        cancelWhenFinal,
        start,
    };
    struct Case
    {
        const char* name;
        // Empty means that nothing is in the slot before the request; heldStatus is then not used.
        std::optional<Stateful::Type> held;
        StatefulStatus heldStatus;
        const char* method;
        Action action;
        std::string error;
        Reply reply;
        bool slotEmptyAfter;
    };
    const auto idle = Stateful::setToIdle;
    const auto download = Stateful::datalogDownload;
    // Reading a final status also empties the slot, while status 3 leaves it filled. A start may
    // replace a finished activity of its own type, such as a canceled setToIdle, but a finished
    // datalogDownload still refuses it with 409-001. A request for a type that is not held gets
    // 404-013 and touches nothing.
    const std::vector<Case> cases = {
        {"GET on an empty slot", std::nullopt, StatefulStatus::success, "GET", Action::poll, "404-013", {}, true},
        {"GET on another type", download, StatefulStatus::notComplete, "GET", Action::poll, "404-013", {}, false},
        {"GET of a running one", idle, StatefulStatus::notComplete, "GET", Action::poll, "", {3, 42.5f}, false},
        {"GET without percentage", idle, StatefulStatus::notComplete, "GET", Action::pollNoPercent, "", {3, -1.0f},
         false},
        {"GET of a finished one frees", idle, StatefulStatus::success, "GET", Action::poll, "", {0, 42.5f}, true},
        {"GET of a failed one frees", idle, StatefulStatus::failed, "GET", Action::poll, "", {2, 42.5f}, true},
        {"DELETE on an empty slot", std::nullopt, StatefulStatus::success, "DELETE", Action::cancelAlways, "404-013",
         {}, true},
        {"DELETE on another type", download, StatefulStatus::notComplete, "DELETE", Action::cancelAlways, "404-013",
         {}, false},
        {"DELETE cancels and frees", idle, StatefulStatus::notComplete, "DELETE", Action::cancelAlways, "",
         {1, 42.5f}, true},
        {"DELETE when final frees a canceled one", idle, StatefulStatus::notComplete, "DELETE",
         Action::cancelWhenFinal, "", {1, 42.5f}, true},
        {"POST on an empty slot", std::nullopt, StatefulStatus::success, "POST", Action::start, "", {4, -1.0f},
         false},
        {"POST over a finished one of its type", idle, StatefulStatus::canceled, "POST", Action::start, "",
         {4, -1.0f}, false},
        {"POST over a running one of its type", idle, StatefulStatus::notComplete, "POST", Action::start, "409-001",
         {}, false},
        {"POST over a finished one of another type", download, StatefulStatus::success, "POST", Action::start,
         "409-001", {}, false},
        {"PUT", idle, StatefulStatus::notComplete, "PUT", Action::poll, "405-001", {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Slot slot;
        std::atomic<int> destroyed{0};
        if (c.held)
            slot.current = std::make_unique<FakeActivity>(*c.held, c.heldStatus, &destroyed);
        client::PlainRequest request(c.method, "https://host/Quennix/x", {});
        ApiCallHandler::ResponseBody body;
        const std::string error = errorOf(
            [&]
            {
                // Built inside the lambda so that an error from the constructor is caught as well,
                // and so that the route is gone before the lock is tried below.
                StatefulRequest route(slot.view(), idle, request, kAll);
                switch (c.action)
                {
                case Action::poll:
                    route.poll(body, Percent::reported);
                    break;
                case Action::pollNoPercent:
                    route.poll(body, Percent::none);
                    break;
                case Action::cancelAlways:
                    route.cancel(body, Percent::reported, Clear::always);
                    break;
                case Action::cancelWhenFinal:
                    route.cancel(body, Percent::reported, Clear::whenFinal);
                    break;
                case Action::start:
                    // The check comes before the install, on the same route: install is reached
                    // only if the slot is empty or holds a finished activity of this type.
                    route.requireMayStart();
                    route.install(std::make_unique<FakeActivity>(idle, StatefulStatus::initializing));
                    // The caller writes the answer to a start itself; -1 stands for no percentage,
                    // as in a poll without one.
                    writeStatefulStatus(body, StatefulStatus::initializing, -1.0f);
                    break;
                }
            });
        EXPECT_EQ(error, c.error.empty() ? "no error" : c.error);
        if (c.error.empty())
        {
            const Reply reply = readReply(body);
            EXPECT_EQ(reply.status, c.reply.status);
            EXPECT_EQ(reply.percent, c.reply.percent);
        }
        EXPECT_EQ(slot.current == nullptr, c.slotEmptyAfter);
        // A refused request leaves the held activity alive; a replaced or freed one is destroyed once.
        const bool heldGone = c.held && (c.slotEmptyAfter || (c.action == Action::start && c.error.empty()));
        // The activity that a start installs has no counter, so only the one held before is
        // counted: 1 for a POST over a canceled activity, though the slot is not empty afterwards.
        EXPECT_EQ(destroyed.load(), heldGone ? 1 : 0);
        // The request lock was released, also by an error.
        EXPECT_TRUE(slot.requestLock.try_lock());
        // The try_lock took the mutex, and destroying a locked mutex is undefined behaviour.
        slot.requestLock.unlock();
    }
}

TEST(StatefulRouteTest, FinishedActivityIsReadOnceThenGone)
{
    Slot slot;
    slot.current = std::make_unique<FakeActivity>(Stateful::setToIdle, StatefulStatus::success);
    client::PlainRequest get("GET", "https://host/Quennix/x", {});
    client::PlainRequest post("POST", "https://host/Quennix/x", {});
    // Another type's start is blocked until the final status has been read.
    EXPECT_EQ(errorOf([&] { StatefulRequest(slot.view(), Stateful::datalogDownload, post, kAll).requireMayStart(); }),
              "409-001");
    ApiCallHandler::ResponseBody first;
    // The route is a temporary that ends with the statement. A named one would live on while the
    // next request on this thread needs the same slot.
    StatefulRequest(slot.view(), Stateful::setToIdle, get, kAll).poll(first, Percent::none);
    EXPECT_EQ(readReply(first).status, 0);
    // The first read emptied the slot, so the same GET now finds nothing, and the other type's
    // start, refused above, is let in.
    ApiCallHandler::ResponseBody second;
    EXPECT_EQ(errorOf([&] { StatefulRequest(slot.view(), Stateful::setToIdle, get, kAll).poll(second, Percent::none); }),
              "404-013");
    EXPECT_EQ(errorOf([&] { StatefulRequest(slot.view(), Stateful::datalogDownload, post, kAll).requireMayStart(); }),
              "no error");
}

TEST(StatefulRouteTest, CancelCommunicationErrorIsReportedOrPassedOn)
{
    // With a handler the communication error goes to it and the client still gets a status;
    // without one the error passes to the caller and the activity stays in the slot, where it can
    // be asked again.
    for (const bool handled : {true, false})
    {
        SCOPED_TRACE(handled);
        Slot slot;
        // Held by its concrete type until cancelFails is set, since Stateful does not have that
        // field.
        auto activity = std::make_unique<FakeActivity>(Stateful::setToIdle, StatefulStatus::notComplete);
        activity->cancelFails = true;
        slot.current = std::move(activity);
        client::PlainRequest del("DELETE", "https://host/Quennix/x", {});
        ApiCallHandler::ResponseBody body;
        int reported = 0;
        const std::string error = errorOf(
            [&]
            {
                StatefulRequest route(slot.view(), Stateful::setToIdle, del, kAll);
                if (handled)
                    route.cancel(body, Percent::none, Clear::always, [&] { ++reported; });
                else
                    route.cancel(body, Percent::none, Clear::always);
            });
        if (handled)
        {
            EXPECT_EQ(error, "no error");
            EXPECT_EQ(reported, 1);
            // Still 3, because the failed cancel changed no status. Clear::always empties the slot
            // nevertheless.
            EXPECT_EQ(readReply(body).status, 3);
            EXPECT_EQ(slot.current, nullptr);
        }
        else
        {
            EXPECT_NE(error, "no error");
            EXPECT_NE(slot.current, nullptr);
        }
    }
}

TEST(StatefulRouteTest, ConnectionLostReachesActivityWhileRequestLockIsHeld)
{
    Slot slot;
    slot.current = std::make_unique<FakeActivity>(Stateful::datalogDownload, StatefulStatus::notComplete);
    // Plays a request that is still running. The mutex is not recursive, so currentType() and
    // connectionLost() would hang this thread if they waited for the request lock.
    std::lock_guard busy(slot.requestLock);
    EXPECT_EQ(slot.view().currentType(), Stateful::datalogDownload);
    slot.view().connectionLost();
    EXPECT_EQ(slot.current->status(), StatefulStatus::failed);
}

TEST(StatefulRouteTest, ConcurrentStartsLetExactlyOneIn)
{
    const Stateful::Type types[] = {Stateful::setToIdle, Stateful::rfSweep, Stateful::datalogDownload};
    for (int round = 0; round < 200; ++round)
    {
        Slot slot;
        std::atomic<int> started{0};
        std::atomic<int> refused{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back(
                [&, i]
                {
                    // The two threads of a round never share a type: in round 2 the indexes are 2
                    // and 0. The rounds go through the three pairs in turn.
                    const Stateful::Type type = types[(round + i) % 3];
                    client::PlainRequest post("POST", "https://host/Quennix/x", {});
                    const std::string error = errorOf(
                        [&]
                        {
                            // One route spans the check and the install. If the slot were free to
                            // others between the two, both threads could find it empty and both
                            // would start.
                            StatefulRequest route(slot.view(), type, post, kAll);
                            route.requireMayStart();
                            // Not a final status, so the thread that comes second is refused
                            // whichever of them was first.
                            route.install(std::make_unique<FakeActivity>(type, StatefulStatus::notComplete));
                        });
                    if (error == "no error")
                        ++started;
                    else
                    {
                        ++refused;
                        EXPECT_EQ(error, "409-001");
                    }
                });
        // Joined before the assertions: ASSERT_EQ leaves the function when it fails, and
        // destroying a thread that is still joinable ends the process.
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(started.load(), 1);
        ASSERT_EQ(refused.load(), 1);
    }
}

} // namespace
