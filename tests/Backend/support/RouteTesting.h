// Calling routes as the request bridge does, without a browser, and a program folder of the test's own
// for the preferences and repository singletons, with a data repository per test.
#pragma once

#include "Backend/Backend.h"
#include "Backend/DeviceRoutes.h"
#include "Backend/Preferences.h"
#include "Backend/repository/DeviceEnumerator.h"
#include "Backend/repository/DeviceRepo.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace Quennix::testing
{

namespace fs = boost::filesystem;

// A request body built from XDR items.
inline client::PostData bodyOf(const Xdr& xdr)
{
    return client::PostData{client::PostDataElement(xdr.begin(), xdr.end())};
}

// Runs the route of `path` (with its query after "?", if any) with the method and body and returns the
// reply's bytes.
inline Xdr::Bytes callRaw(const std::string& method, const std::string& path, const Xdr& request = {})
{
    client::PlainRequest plain(method, "https://host/Quennix/" + path, bodyOf(request));
    ApiCallHandler::ResponseBody body;
    const std::size_t query = path.find('?');
    route(path.substr(0, query), query == std::string::npos ? "" : path.substr(query + 1))(plain, body);
    return Xdr::Bytes(body);
}

// The reply, ready to be read.
inline Xdr call(const std::string& method, const std::string& path, const Xdr& request = {})
{
    return Xdr(std::vector<Xdr::Bytes>{callRaw(method, path, request)});
}

// "code message" of the error that the call's failure becomes at the request bridge, or "no error".
inline std::string bridgeErrorOf(const std::function<void()>& request)
{
    try
    {
        request();
    }
    catch (...)
    {
        const ApiCallHandler::Error error = ApiCallHandler::translateException(std::current_exception());
        return error.errorCode() + " " + error.what();
    }
    return "no error";
}

// The same for the route of `path`.
inline std::string errorOf(const std::string& method, const std::string& path, const Xdr& request = {})
{
    return bridgeErrorOf([&] { call(method, path, request); });
}

inline std::string fileText(const fs::path& path)
{
    fs::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Waits until the repository's initialisation has completed (generous: the machine may be loaded).
inline bool waitForInit()
{
    for (int i = 0; i < 4000; ++i)
    {
        if (DeviceRepo::instance().initState() == DeviceRepo::InitState::complete)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// One program folder for the whole test program (the preferences are a singleton); each test works in a
// data repository of its own, named after the test.
class RepositoryTest : public ::testing::Test
{
protected:
    // The folder is made once per test program and removed at its exit, after the singletons that use it.
    static void SetUpTestSuite()
    {
        if (home().empty())
        {
            home() = fs::temp_directory_path() / fs::unique_path("repo-%%%%-%%%%");
            fs::create_directories(home());
        }
        // Set for every suite: tests of other fixtures point them at folders of their own.
        ::setenv("XDG_DATA_HOME", (home() / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home() / "cache").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // The network search of the kivos route asks nobody but this computer.
        setKivoSearchSettings(vexa::UpnpService::Settings{"127.0.0.1", 9, 1});
        Preferences::instance();
    }
    static void TearDownTestSuite()
    {
        DeviceRepo::instance().shutdown();
        Preferences::instance().waitForDeletions();
    }
    static fs::path& home()
    {
        struct Folder
        {
            fs::path path;
            ~Folder()
            {
                boost::system::error_code ignored;
                if (!path.empty())
                    fs::remove_all(path, ignored);
            }
        };
        static Folder folder;
        return folder.path;
    }

    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A repository's name is one folder: a parameterised test's name has a "/" in it.
        std::replace(name.begin(), name.end(), '/', '-');
        // A test run again in the same process (--gtest_repeat) gets a repository and folders of its own.
        static std::map<std::string, int> runs;
        if (const int run = ++runs[name]; run > 1)
            name += "-" + std::to_string(run);
        Preferences& preferences = Preferences::instance();
        repositoryId = preferences.addDataRepo(name, home());
        preferences.switchDataRepo(repositoryId);
        folder = home() / name;
    }
    void TearDown() override
    {
        // A route may have started the enumerator: it would add devices to the next test's repository.
        DeviceEnumerator::cancel();
        DeviceRepo::instance().shutdown();
        // The gateways outlive a repository (they belong to the program run): the next test starts without.
        DeviceRepo::instance().removeWebSocketBaseStations();
    }

    fs::path dbFile() const { return folder / "dataRepo.db"; }

    std::string name;
    std::int32_t repositoryId = 0;
    fs::path folder;
};

} // namespace Quennix::testing
