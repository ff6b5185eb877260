/*
 * Gathers the small helpers for threads, folders, error messages and child processes on Linux, and
 * the conversions that turn rates, times and device models into numbers and labels. They share no
 * state and can be called in any order. Failures are reported in different ways: some helpers
 * throw, while creating folders and running the update utility return false.
 */
#include "Backend/Utils.h"

#include "Backend/Console.h"
#include "runtime/Base64.h"
#include "runtime/platform/ChildProcess.h"
#include "runtime/platform/GraphicalSession.h"
#include "vexa/core/UserFolders.h"
#include "vexa/core/Utils.h"

#include <boost/filesystem/operations.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quennix
{

namespace
{

// Linux allows a thread name 16 bytes with its terminating null; pthread_setname_np refuses a
// longer one and leaves the name as it was.
constexpr std::size_t threadNameLimit = 15;

bool isSmallVowel(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Runs the first dialog program that starts and waits for it; true when one did.
bool showErrorDialog(const std::string& text)
{
    const std::vector<std::vector<std::string>> dialogs{
        {"zenity", "--error", "--no-markup", "--title=Quennix Error", "--text", text},
        {"kdialog", "--title", "Quennix Error", "--error", text},
    };
    client::ChildProcess::Options options;
    options.searchPath = true;
    for (const auto& dialog : dialogs)
    {
        try
        {
            // The exit code is not looked at: a dialog that started counts as shown, and the next
            // program is tried only when this one could not be started.
            client::ChildProcess::start(dialog, options).wait();
            return true;
        }
        catch (const std::system_error&)
        {
            // Not installed; the next one may be.
        }
    }
    return false;
}

} // namespace

// Shortens a name to the limit by dropping small vowels from the end, which keeps it readable, and
// cuts it only when that is not enough. "Quennix: Firmware Upgrade" loses its prefix, leaving 16
// bytes; dropping the last "e" gives "Firmware Upgrad", which fits.
std::string threadNameFor(const std::string& name)
{
    std::string shortName = name;
    // The prefix with the blank comes first; the shorter one would match the same names and leave
    // the blank behind.
    for (const std::string prefix : {"Quennix: ", "Quennix:"})
    {
        if (shortName.starts_with(prefix))
        {
            shortName.erase(0, prefix.size());
            break;
        }
    }
    while (shortName.size() > threadNameLimit)
    {
        std::size_t at = shortName.size();
        // Finds the last small vowel that follows a letter. A vowel that begins a word stays, and
        // position 0 means that none is left to drop.
        while (--at > 0 && !(isSmallVowel(shortName[at]) && isLetter(shortName[at - 1])))
        {
        }
        if (at == 0)
            break;
        shortName.erase(at, 1);
    }
    if (shortName.size() > threadNameLimit)
    {
        // shortName[cut] is the first byte to go. If it continues a character, the cut moves back
        // to that character's first byte: with a two-byte character at 14 and 15, the name ends
        // after 14 bytes.
        std::size_t cut = threadNameLimit;
        // Never split a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(shortName[cut]) & 0xC0) == 0x80)
            --cut;
        shortName.resize(cut);
    }
    return shortName;
}

void setThreadName(const std::string& name)
{
    pthread_setname_np(pthread_self(), threadNameFor(name).c_str());
}

void showErrorMessage(const std::string& text)
{
    // The dialog comes last because it blocks the caller until the user closes it; by then the
    // text is already on stderr and in the console.
    std::cerr << "Quennix Error: " << text << std::endl;
    consoleError(text);
    if (client::hasGraphicalSession())
        showErrorDialog(text);
}

// True when the folder exists at the end, whether it was there before or was made here. Errors are
// returned as false, not thrown.
bool createDirectories(const boost::filesystem::path& folder)
{
    boost::system::error_code error;
    if (boost::filesystem::is_directory(folder, error))
        return true;
    boost::filesystem::create_directories(folder, error);
    return !error && boost::filesystem::is_directory(folder, error);
}

boost::filesystem::path modulePath()
{
    // The link names the running executable, so the result does not depend on the working
    // directory. Throws when the link cannot be read.
    return boost::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::string localAppDataFolder()
{
    const std::filesystem::path folder = vexa::programDataFolder();
    if (folder.empty())
        throw std::runtime_error("Unable to find Local App Data Path");
    createDirectories(folder.string());
    return folder.string();
}

// Length in nanoseconds of one bin at a level, where level 1 is the base period and each further
// level is binFactor times longer. The base is cut to whole nanoseconds before it is multiplied,
// so the levels stay exact multiples: 3 hertz gives 333333333 at level 1 and, with a factor of 10,
// 3333333330 at level 2.
double binPeriodNs(int level, const vexa::SampleRate& rate, std::uint32_t binFactor)
{
    double basePeriod = 0;
    switch (rate.rateType())
    {
    case vexa::SampleRate::rateType_seconds:
    case vexa::SampleRate::rateType_decimation:
        basePeriod = rate.samples() * 1e9;
        break;
    case vexa::SampleRate::rateType_event:
        // Events have no fixed rate; they are binned as if one came each second, whatever
        // samples() says.
        basePeriod = 1e9;
        break;
    default: // hertz, and anything else
        basePeriod = 1e9 / rate.samples();
        break;
    }
    return std::pow(static_cast<double>(binFactor), level - 1) * std::floor(basePeriod);
}

std::string rateTypeLabel(const vexa::SampleRate& rate)
{
    // Also the label for kinds not listed below, whereas binPeriodNs treats an unlisted kind as
    // hertz.
    const char* kind = "sec";
    switch (rate.rateType())
    {
    case vexa::SampleRate::rateType_hertz:
        kind = "Hz";
        break;
    case vexa::SampleRate::rateType_event:
        kind = "event";
        break;
    case vexa::SampleRate::rateType_decimation:
        kind = "dec";
        break;
    default:
        break;
    }
    return std::to_string(rate.samples()) + kind;
}

// Splits a time into whole microseconds and the three digits below them: 5000007 gives 5000 and
// "007". A double holds whole numbers exactly only up to 2^53, about 9.0e15; present-day
// nanoseconds since 1970, about 1.7e18, are beyond that, while the microseconds fit.
std::pair<double, std::string> timestampText(std::uint64_t nanoseconds)
{
    char remainder[8];
    std::snprintf(remainder, sizeof remainder, "%03d", static_cast<int>(nanoseconds % 1000));
    return {static_cast<double>(nanoseconds / 1000), remainder};
}

std::pair<double, std::string> timestampText(const vexa::Timestamp& time)
{
    return timestampText(time.nanoseconds(time.epoch()));
}

TimestampWithText::TimestampWithText(const vexa::Timestamp& time) : time(time)
{
    std::tie(microseconds, text) = timestampText(time);
}

std::string base64Encode(const unsigned char* bytes, std::size_t length)
{
    return client::Base64Encode(bytes, length);
}

std::string removeNonPrintable(const std::string& text)
{
    return vexa::Utils::removeNonPrintable(text);
}

// The number is read as a system error number, so 2 gives the system's text for a missing file,
// followed by the place in the source.
std::string hresultText(int errorNumber, int line, const char* file)
{
    return std::system_category().message(errorNumber) + " in file: " + file + " line: " + std::to_string(line);
}

bool runDatabaseUpdateUtility()
{
    return runDatabaseUpdateUtility(modulePath() / databaseUpdateUtilityName, databaseUpdateUtilityTimeLimit);
}

// True means that the program started and ended within the limit. Its exit code is only logged, so
// a program that ends with 1 still gives true.
bool runDatabaseUpdateUtility(const boost::filesystem::path& program, std::chrono::milliseconds timeLimit)
{
    consoleInfo("Running Database Update Utility...");
    // Only a program that no other user can have replaced runs with this user's rights.
    struct stat info
    {
    };
    if (stat(program.c_str(), &info) != 0)
    {
        consoleError("CreateProcess failed! Error: " + std::to_string(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode) || (info.st_mode & S_IWOTH))
    {
        consoleError("Database Update Utility not started: " + program.string() +
                     " is not a regular file or is writable by others");
        return false;
    }
    client::ChildProcess child;
    try
    {
        child = client::ChildProcess::start({program.string()});
    }
    catch (const std::system_error& error)
    {
        consoleError("CreateProcess failed! Error: " + std::to_string(error.code().value()));
        return false;
    }
    // Empty when the limit passed first; the child is then still running and has to be stopped.
    const std::optional<int> exitCode = child.wait(timeLimit);
    if (!exitCode)
    {
        child.stop(std::chrono::milliseconds(0));
        consoleError("Database Update Utility did not finish within " + std::to_string(timeLimit.count()) +
                     " ms and was stopped");
        return false;
    }
    consoleInfo("Database Update Utility finished. Exit Code: " + std::to_string(*exitCode));
    return true;
}

std::string inertialCategoryName(std::int32_t mode, const vexa::GyxModel& model)
{
    using namespace vexa::GyxModels;
    // The mode decides alone except for mode 1, where the model does: mode 3 is "GNSS" for every
    // model, and an unlisted mode such as 7 is "Other".
    switch (mode)
    {
    case 0:
    case 4:
        return "NAV";
    case 2:
        return "IMU";
    case 3:
        return "GNSS";
    case 5:
        return "GNSS1";
    case 6:
        return "GNSS2";
    case 1:
        break;
    default:
        return "Other";
    }
    const std::int32_t base = model.baseNumber();
    if (base == node_opx_pw5_10 || base == node_opx_bz5_10 || base == node_opx_kt5_10)
        return "IMU";
    // Tested before the range below, so this model gets its own label wherever its number lies.
    // The range compares base numbers and so depends on the numeric order of the library's
    // constants.
    if (base == node_opx_ey7)
        return "Comms";
    // The RTK device and the seven-series after it name their processors themselves.
    if (base >= node_opx_rtk && base <= node_opx_pw7_gnss_ins)
        return "";
    return "NAV";
}

} // namespace Quennix
