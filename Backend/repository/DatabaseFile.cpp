#include "Backend/repository/DatabaseFile.h"

#include <boost/filesystem/operations.hpp>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace Quennix::databaseFile
{

namespace
{

fs::path temporaryPath(const fs::path& target)
{
    return target.string() + ".new";
}

// The rename is only durable once the folder's entry is on the disk.
void syncFolder(const fs::path& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

void remove(const fs::path& target)
{
    boost::system::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(target.string() + suffix, ignored);
}

void create(const fs::path& target, const std::function<void(SqliteWrap::Database&)>& fill)
{
    const fs::path temporary = temporaryPath(target);
    // What a creation killed earlier left.
    databaseFile::remove(temporary);
    try
    {
        SqliteWrap::Database database;
        database.open(temporary.string(), SqliteWrap::openReadWriteCreate);
        fill(database);
        database.close();
    }
    catch (...)
    {
        databaseFile::remove(temporary);
        throw;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0)
    {
        const int error = errno;
        databaseFile::remove(temporary);
        throw SqliteWrap::Error("databaseFile::create", "", SQLITE_CANTOPEN,
                                "cannot rename " + temporary.string() + ": " + std::strerror(error));
    }
    syncFolder(target.parent_path());
}

bool isUnfinished(const fs::path& target)
{
    boost::system::error_code error;
    if (fs::symlink_status(target, error).type() != fs::regular_file)
        return false;
    if (fs::file_size(target, error) == 0 && !error)
        return true;
    try
    {
        // Opened for writing so that SQLite rolls a hot journal back first.
        SqliteWrap::Database database;
        database.open(target.string(), SqliteWrap::openReadWrite);
        return database.prepare("SELECT count(*) FROM sqlite_master;").step().getInt64(0) == 0;
    }
    catch (const SqliteWrap::Error&)
    {
        // Not a database at all: that is for the caller's own checks to report.
        return false;
    }
}

} // namespace Quennix::databaseFile
