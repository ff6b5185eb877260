// Program utilities the whole backend shares: thread names, the fatal-error box, the program's folders,
// bin arithmetic of stored streams, snapping a value to a list, base64 and printable-text cleaning,
// system error texts and the database update utility.
#pragma once

#include "Backend/storage/SampleRate.h"
#include "vexa/core/Timestamp.h"
#include "vexa/inertial/GyxModel.h"

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Quennix
{

// Names the calling thread for debuggers and process listings. Linux allows 15 bytes: see threadNameFor.
void setThreadName(const std::string& name);
// The name as the system keeps it: without the program's "Quennix: " prefix and, while still too long,
// without its last inner small vowels ("DeviceEnumerator" becomes "DeviceEnumeratr"), cut at 15 bytes
// as a last resort.
std::string threadNameFor(const std::string& name);

// Shows a fatal error: standard error and the page's console, and a dialog titled "Quennix Error" when
// a graphical session and a dialog program exist. Returns when the user has closed the dialog.
void showErrorMessage(const std::string& text);

// True when the folder exists, or was created with its missing parents; false on a file-system error.
bool createDirectories(const boost::filesystem::path& folder);
// The folder that holds the executable.
boost::filesystem::path modulePath();
// $XDG_DATA_HOME (default ~/.local/share) + "/Tessaly/Quennix", created when missing. Throws
// std::runtime_error "Unable to find Local App Data Path" when there is no home folder to start from.
std::string localAppDataFolder();

// Length in nanoseconds of one bin of `level` (1 is the finest: one sample period) of a stream's bin
// pyramid: binFactor^(level - 1) x floor(sample period).
double binPeriodNs(int level, const vexa::SampleRate& rate, std::uint32_t binFactor);
// The value and its kind, such as "100Hz", "2dec", "event", "5sec", for export titles.
std::string rateTypeLabel(const vexa::SampleRate& rate);
// The whole microseconds (exact in a double) and the remaining nanoseconds as three digits, so that the
// page, whose numbers are doubles, can rebuild the nanosecond time. A timestamp counts in its own epoch.
std::pair<double, std::string> timestampText(const vexa::Timestamp& time);
std::pair<double, std::string> timestampText(std::uint64_t nanoseconds);

// A time together with the two values in which the page receives it (timestampText).
struct TimestampWithText
{
    explicit TimestampWithText(const vexa::Timestamp& time);
    vexa::Timestamp time;
    double microseconds = 0;
    std::string text;
};

// Snaps `requested` to a list in descending order: above `maximum` the first, below `minimum` the last,
// otherwise the equal or next lower value, or the last when every value is larger.
template <typename T> T nearestAllowedValue(const std::vector<T>& allowed, T maximum, T minimum, T requested)
{
    if (allowed.empty())
        throw std::out_of_range("invalid vector<T> subscript");
    if (requested > maximum)
        return allowed.front();
    if (requested < minimum)
        return allowed.back();
    for (const T& value : allowed)
    {
        if (!(value > requested))
            return value;
    }
    return allowed.back();
}

// The processor category of an inertial communication mode on a model: 0 and 4 "NAV", 2 "IMU", 3 "GNSS",
// 5 "GNSS1", 6 "GNSS2", any other mode "Other"; mode 1 by the model's base number: "IMU" on the three
// IMU-only models, "Comms" on the EY7, nothing on the RTK device and the seven after it, else "NAV".
std::string inertialCategoryName(std::int32_t mode, const vexa::GyxModel& model);

// RFC 4648 base64 with "=" padding and no line breaks.
std::string base64Encode(const unsigned char* bytes, std::size_t length);
// Drops every byte outside blank to "~".
std::string removeNonPrintable(const std::string& text);

// The system's text for an error number, then " in file: ", the reporting source file and " line: ".
std::string hresultText(int errorNumber, int line, const char* file = __builtin_FILE());

// The database update utility beside the executable.
inline constexpr const char* databaseUpdateUtilityName = "InstallerUtility";
inline constexpr std::chrono::seconds databaseUpdateUtilityTimeLimit{120};

// Runs the database update utility beside the executable without arguments and waits for it. False when
// it is missing, not a regular file, writable by others, cannot be started, or has not ended within the
// time limit (it is then stopped). The caller checks its database version again either way.
bool runDatabaseUpdateUtility();
bool runDatabaseUpdateUtility(const boost::filesystem::path& program, std::chrono::milliseconds timeLimit);

} // namespace Quennix
