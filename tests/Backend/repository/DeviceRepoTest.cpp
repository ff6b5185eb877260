#include "Backend/repository/DeviceRepo.h"

#include "Backend/Backend.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quennix;

namespace
{

struct RecordingDevice : ApiCallDelegator
{
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override
    {
        // The "?" is added even for an empty query, so an empty `seen` proves that the device was
        // not called.
        seen = path + "?" + query;
        return [](const client::Request&, ApiCallHandler::ResponseBody&) {};
    }
    std::string seen;
};

// A repository of the test's own, with its state and devices reachable.
struct TestRepo : DeviceRepo
{
    using DeviceRepo::devices;
    using DeviceRepo::setInitState;
};

// Only the locked error is caught: another exception leaves this function and fails the test, and
// a call that returns normally is reported as a failure.
void expectTargetLocked(const std::function<void()>& call)
{
    try
    {
        call();
        ADD_FAILURE() << "no error";
    }
    catch (const ApiCallHandler::Error_TargetLocked& error)
    {
        EXPECT_EQ(error.httpStatus, 503);
        EXPECT_EQ(error.errorCode(), "503-002");
        EXPECT_STREQ(error.what(), "The target of the command is locked: Must initialize local device.");
    }
}

} // namespace

TEST(DeviceRepo, DevicePathsWaitForTheInitialisation)
{
    TestRepo repo;
    auto device = std::make_shared<RecordingDevice>();
    repo.devices["base-1234"] = device;

    for (auto state :
         {DeviceRepo::InitState::notStarted, DeviceRepo::InitState::opening, DeviceRepo::InitState::loading})
    {
        repo.setInitState(state);
        expectTargetLocked([&] { repo.checkInitialized(); });
        expectTargetLocked([&] { repo.delegate("base-1234/config", ""); });
    }
    EXPECT_TRUE(device->seen.empty());

    repo.setInitState(DeviceRepo::InitState::complete);
    EXPECT_NO_THROW(repo.checkInitialized());
    EXPECT_TRUE(repo.delegate("base-1234/config", "version=1"));
    // The repository takes the device's name off the path: "base-1234/config" arrives as "config".
    EXPECT_EQ(device->seen, "config?version=1");
    // A name that is no network base station is not the computer either: its routes answer 404-012.
    for (const char* path : {"base-9/config", "base-9/init", "base-9/sensors/"})
    {
        // Looking up the handler succeeds even for an unknown name; the error comes only when the
        // handler runs.
        const ApiCallHandler::Handler handler = repo.delegate(path, "");
        client::PlainRequest request("GET", std::string("https://host/Quennix/devices/") + path);
        ApiCallHandler::ResponseBody body;
        try
        {
            handler(request, body);
            ADD_FAILURE() << path;
        }
        catch (const ApiCallHandler::Error& error)
        {
            EXPECT_EQ(error.errorCode(), "404-012") << path;
        }
    }
}

TEST(DeviceRepo, LocalPathsNeedNoInitialisation)
{
    TestRepo repo;
    EXPECT_TRUE(repo.delegate("local/init", ""));
    // An unknown local path reports the path, not the lock.
    try
    {
        repo.delegate("local/unknown", "");
        FAIL();
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "No ApiFunc corresponding to URI path: local/unknown");
    }
}

TEST(DeviceRepo, TheProgramsRepositoryIsReachedThroughTheTopLevelRoute)
{
    EXPECT_EQ(&DeviceRepo::instance(), &DeviceRepo::instance());
    // Needs a singleton whose initialisation has not completed earlier in the same process.
    expectTargetLocked([] { route("devices/base-1234/config", ""); });
}
