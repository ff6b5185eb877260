// What the user reads when one of the program's database files cannot be used: the file with its full
// path, what is wrong with it in plain words, and what the user can do about it on this system. The
// wrapper's details (method, SQL, result code) go to the log beside it, for whoever looks into it later.
#pragma once

#include "Backend/repository/SqliteErrors.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace Quennix::storeFailure
{

// Which file, and where the user meets its failure.
enum class Store
{
    preferences,        // preferences.db in the program's folder, read at every start
    repository,         // the current data repository's dataRepo.db, opened at start and after a switch
    repositoryToImport, // another folder's dataRepo.db, read by an import or a relocation from the page
};

// What the user can act on.
enum class Cause
{
    damaged,
    notWritable,
    diskFull,
    other,
};

// By SQLite's result code, and for the codes that do not tell (a file that cannot be opened, an I/O
// error) by the state of the file's folder: no space left on its disk, or no write access.
Cause causeOf(const SqliteWrap::Error& error, const boost::filesystem::path& file);

// "Quennix cannot use <the file> <path>: <what is wrong> (<SQLite's text of the code>). To go on, <what to do>"
std::string text(Store store, const boost::filesystem::path& file, const SqliteWrap::Error& error);

// A file of a schema version this program does not read; `version` names the program that made it.
// Not for Store::repositoryToImport, which refuses such a folder with its own answer.
std::string otherVersionText(Store store, const boost::filesystem::path& file, const std::string& version);

// Logs "Database Failure in <operation> : " and the wrapper's details, then shows text() and ends the
// process with exit code 1 (exitWithError).
[[noreturn]] void exitWith(Store store, const boost::filesystem::path& file, const std::string& operation,
                           const SqliteWrap::Error& error);

} // namespace Quennix::storeFailure
