// Creating a database file so that a process killed at any moment leaves nothing that passes for the
// finished file: the file is built under a temporary name and renamed into place once it is whole.
#pragma once

#include "Backend/repository/SqliteWrap.h"

#include <boost/filesystem/path.hpp>

#include <functional>

namespace Quennix::databaseFile
{

// Builds the file beside `target` with `fill`, closes it and renames it to `target`. A failure removes the
// temporary file and rethrows; `target` is then untouched.
void create(const boost::filesystem::path& target, const std::function<void(SqliteWrap::Database&)>& fill);

// True when `target` is what a creation cut short left behind in place (as earlier versions created
// files): an empty file, or a database without a single table once SQLite has rolled its journal back.
bool isUnfinished(const boost::filesystem::path& target);

// Removes the file with its journal, WAL and shared-memory files; errors are ignored.
void remove(const boost::filesystem::path& target);

} // namespace Quennix::databaseFile
