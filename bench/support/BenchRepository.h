// The program folder and data repository a benchmark works in: a temporary folder, with the preferences
// pointing a repository "bench" at it, removed afterwards.
#pragma once

#include "Backend/Preferences.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/StorageDatabase.h"
#include "Backend/storage/TimeseriesStream.h"

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <memory>
#include <string>

namespace Quennix::bench
{

class BenchFolder
{
public:
    BenchFolder() : home_(boost::filesystem::temp_directory_path() /
                          boost::filesystem::unique_path("quennix-bench-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(home_);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
        Preferences& preferences = Preferences::instance();
        preferences.switchDataRepo(preferences.addDataRepo("bench", home_));
    }
    ~BenchFolder()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(home_, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const boost::filesystem::path& home() const { return home_; }

private:
    boost::filesystem::path home_;
};

// A repository object of the benchmark's own (not the program's), its database open, for the storage
// benchmarks.
class BenchRepository : public BenchFolder
{
public:
    BenchRepository() { repo_.openDb(); }
    ~BenchRepository() { repo_.closeDatabase(); }

    std::shared_ptr<TimeseriesStream> newStream(const std::string& channel)
    {
        const StorageDatabase database = repo_.storageDatabase();
        const StreamOwner owner{home() / "bench" / "sensors" / "node-1" / "channels" / channel, "node-1", channel,
                                database, repo_.activityStore()};
        return std::make_shared<TimeseriesStream>(database.newTimeseriesStream(1), owner);
    }

private:
    struct LocalRepo : DeviceRepo
    {
    };
    LocalRepo repo_;
};

} // namespace Quennix::bench
