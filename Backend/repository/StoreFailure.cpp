#include "Backend/repository/StoreFailure.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"

#include <boost/filesystem/operations.hpp>

#include <sqlite3.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <array>

namespace fs = boost::filesystem;

namespace Quennix::storeFailure
{

namespace
{

// The result codes that say by themselves what the user can do (primary codes).
struct CodeCause
{
    int code;
    Cause cause;
};
constexpr CodeCause codeCauses[] = {
    {SQLITE_CORRUPT, Cause::damaged},  {SQLITE_NOTADB, Cause::damaged}, {SQLITE_READONLY, Cause::notWritable},
    {SQLITE_PERM, Cause::notWritable}, {SQLITE_FULL, Cause::diskFull},
};

// What is wrong, and what the user can do about it, by cause. "{folder}" stands for the file's folder,
// "{afresh}" and "{elsewhere}" for the store's own ways out.
struct CauseTexts
{
    const char* problem;
    const char* remedy;
};
constexpr std::array<CauseTexts, 4> causeTexts = {{
    {"the file is damaged", "put back a copy of the file from a backup, or {afresh}"},
    {"you may not write to it or to its folder {folder}",
     "give your user read and write access to the file and its folder, or {elsewhere}"},
    {"the disk that holds {folder} is full", "free space on that disk"},
    {"it cannot be read or written",
     "check the disk that holds {folder}, put back a copy of the file from a backup, or {afresh}"},
}};

struct StoreTexts
{
    const char* file;         // what the file is to the user
    const char* afresh;       // how to go on without the file
    const char* elsewhere;    // how to go on in a folder that can be written
    const char* otherVersion; // how to go on with a file of another version; null: never asked for
    const char* ending;       // after the remedy
};
const StoreTexts storeTexts[] = {
    // Store::preferences: a new file starts the repository list again, the repositories stay on the disk.
    {"its preferences file",
     "move the file elsewhere to start with new preferences (the data repositories stay on the disk and can be "
     "imported again from the home tab)",
     "set XDG_DATA_HOME to a folder you can write (Quennix keeps its files in Tessaly/Quennix below it)",
     "use that version of Quennix", "; then start Quennix again."},
    // Store::repository: moving only the file would leave the sampled data beside a new, empty database.
    {"the data repository database", "move the folder {folder} elsewhere to start with a new, empty data repository",
     "move the folder {folder} elsewhere to start with a new, empty data repository",
     "open it with that version of Quennix", "; then start Quennix again."},
    // Store::repositoryToImport: nothing has changed yet; the page asks for another folder. Its error
    // answer ends the sentence.
    {"the data repository database", "choose another folder", "choose another folder", nullptr, ""},
};

const StoreTexts& textsOf(Store store)
{
    return storeTexts[static_cast<int>(store)];
}

void replaceAll(std::string& text, const std::string& marker, const std::string& by)
{
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + by.size()))
        text.replace(at, marker.size(), by);
}

// "Quennix cannot use <file> <path>: <problem>. To go on, <remedy><ending>"
std::string message(const StoreTexts& texts, const fs::path& file, const std::string& problem,
                    const std::string& remedy)
{
    std::string advice = ". To go on, " + remedy + texts.ending;
    replaceAll(advice, "{afresh}", texts.afresh);
    replaceAll(advice, "{elsewhere}", texts.elsewhere);
    replaceAll(advice, "{folder}", file.parent_path().string());
    return std::string("Quennix cannot use ") + texts.file + " " + file.string() + ": " + problem + advice;
}

bool diskIsFull(const fs::path& folder)
{
    struct statvfs disk
    {
    };
    return ::statvfs(folder.c_str(), &disk) == 0 && disk.f_bavail == 0;
}

bool writable(const fs::path& path)
{
    return ::access(path.c_str(), W_OK) == 0;
}

} // namespace

Cause causeOf(const SqliteWrap::Error& error, const fs::path& file)
{
    const int primary = error.code() & 0xFF;
    for (const CodeCause& known : codeCauses)
        if (known.code == primary)
            return known.cause;
    const fs::path folder = file.parent_path();
    if (diskIsFull(folder))
        return Cause::diskFull;
    boost::system::error_code ignored;
    if (!writable(folder) || (fs::exists(file, ignored) && !writable(file)))
        return Cause::notWritable;
    return Cause::other;
}

std::string text(Store store, const fs::path& file, const SqliteWrap::Error& error)
{
    const CauseTexts& cause = causeTexts[static_cast<std::size_t>(causeOf(error, file))];
    std::string problem = cause.problem;
    replaceAll(problem, "{folder}", file.parent_path().string());
    // SQLite's text of the code alone: its message of the moment may name a temporary file.
    if (error.code() != SQLITE_OK)
        problem += std::string(" (") + sqlite3_errstr(error.code()) + ")";
    return message(textsOf(store), file, problem, cause.remedy);
}

std::string damagedText(Store store, const fs::path& file, const std::string& detail)
{
    const CauseTexts& damaged = causeTexts[static_cast<std::size_t>(Cause::damaged)];
    return message(textsOf(store), file, std::string(damaged.problem) + " (" + detail + ")", damaged.remedy);
}

namespace
{

// "a newer version of Quennix (schema version 37; this version reads 36)"
std::string madeBy(int fileSchema, int ownSchema)
{
    return std::string(fileSchema > ownSchema ? "a newer" : "an older") + " version of Quennix (schema version " +
           std::to_string(fileSchema) + "; this version reads " + std::to_string(ownSchema) + ")";
}

} // namespace

std::string otherVersionText(Store store, const fs::path& file, int fileSchema, int ownSchema)
{
    const StoreTexts& texts = textsOf(store);
    return message(texts, file,
                   "it was made by " + madeBy(fileSchema, ownSchema) +
                       ", and this version neither reads nor converts it",
                   std::string(texts.otherVersion) + ", or {afresh}");
}

std::string importVersionText(int fileSchema, int ownSchema)
{
    return "this repository was made by " + madeBy(fileSchema, ownSchema) +
           ", which this version neither reads nor converts: upgrade Quennix to import it";
}

void exitWith(Store store, const fs::path& file, const std::string& operation, const SqliteWrap::Error& error)
{
    consoleError("Database Failure in " + operation + " : " + error.what());
    exitWithError(text(store, file, error));
}

} // namespace Quennix::storeFailure
