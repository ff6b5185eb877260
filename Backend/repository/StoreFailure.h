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

// The damaged-file text for a damage SQLite does not see itself; `detail` says what is wrong ("it is empty").
std::string damagedText(Store store, const boost::filesystem::path& file, const std::string& detail);

// A file of a schema version this program does not read: made by a newer or an older program, told by the
// file's schema version against the one this program reads. Not for Store::repositoryToImport, which
// refuses such a folder with importVersionText.
std::string otherVersionText(Store store, const boost::filesystem::path& file, int fileSchema, int ownSchema);

// The refusal of a repository of a newer schema version to import: "this repository was made by a newer
// version of Quennix (schema version 37; this version reads 36), which ...".
std::string importVersionText(int fileSchema, int ownSchema);

// Logs "Database Failure in <operation> : " and the wrapper's details, then shows text() and ends the
// process with exit code 1 (exitWithError).
[[noreturn]] void exitWith(Store store, const boost::filesystem::path& file, const std::string& operation,
                           const SqliteWrap::Error& error);

} // namespace Quennix::storeFailure
