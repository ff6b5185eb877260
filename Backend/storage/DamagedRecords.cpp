#include "Backend/storage/DamagedRecords.h"

#include "Backend/Console.h"
#include "Backend/PagePush.h"
#include "Backend/storage/DataFile.h"
#include "Backend/storage/StorageCoding.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <set>

namespace Quennix
{

namespace
{

constexpr std::uint64_t nanosecondsPerDay = 86'400'000'000'000ull;
// About this many bytes a window of record times.
constexpr std::uint64_t windowBytes = 64 * 1024;

std::uint64_t nowNanoseconds()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

struct Reports
{
    std::mutex lock;
    std::map<std::string, std::uint64_t> files; // damaged records by level file
    std::set<std::string> toldChannels;
};

// Never destroyed: readers may report while the statics go at exit.
Reports& reports()
{
    static Reports* instance = new Reports;
    return *instance;
}

std::uint64_t countDamaged(const boost::filesystem::path& levelFile, std::uint32_t recordSize, const TimeSpan& span)
{
    std::lock_guard files(DataFile::fileMutex());
    const PosixFile file(levelFile, PosixFile::readOnly);
    const RecordTimes times(file, recordSize);
    RecordScreen screen(span, times.count(), [&times](std::uint64_t index) { return times.at(index); });
    for (std::uint64_t index = 0; index < times.count(); ++index)
        screen.take(index);
    return screen.damaged();
}

} // namespace

RecordTimes::RecordTimes(const PosixFile& file, std::uint32_t recordSize)
    : file_(file), recordSize_(recordSize), count_(recordSize == 0 ? 0 : file.size() / recordSize)
{
}

std::uint64_t RecordTimes::at(std::uint64_t index) const
{
    if (index < windowFirst_ || index >= windowFirst_ + windowCount_)
    {
        const std::uint64_t records = std::max<std::uint64_t>(1, windowBytes / recordSize_);
        windowFirst_ = index;
        windowCount_ = std::min(records, count_ - index);
        window_.resize(static_cast<std::size_t>(windowCount_ * recordSize_));
        file_.read(window_.data(), window_.size(), index * recordSize_);
    }
    return readBigEndian(window_.data() + (index - windowFirst_) * recordSize_, 8);
}

RecordScreen::RecordScreen(TimeSpan span, std::uint64_t count, TimeAt timeAt)
    : span_(span), count_(count), timeAt_(std::move(timeAt))
{
}

std::optional<std::uint64_t> RecordScreen::nextCandidate(std::uint64_t index) const
{
    for (std::uint64_t next = index + 1; next < count_; ++next)
    {
        const std::uint64_t time = timeAt_(next);
        if (span_.holds(time) && (!previous_ || time > *previous_))
            return next;
    }
    return std::nullopt;
}

bool RecordScreen::take(std::uint64_t index)
{
    const std::uint64_t time = timeAt_(index);
    bool stored = span_.holds(time) && (!previous_ || time > *previous_);
    // A damaged time above the records that follow it.
    if (stored)
        if (const std::optional<std::uint64_t> next = nextCandidate(index))
            stored = timeAt_(*next) >= time;
    if (!stored)
    {
        ++damaged_;
        return false;
    }
    previous_ = time;
    return true;
}

std::uint64_t RecordScreen::lowerBound(std::uint64_t time, std::uint64_t from) const
{
    std::uint64_t low = from;
    std::uint64_t high = count_;
    while (low < high)
    {
        const std::uint64_t middle = low + (high - low) / 2;
        std::uint64_t probe = middle;
        while (probe < high && !span_.holds(timeAt_(probe)))
            ++probe;
        if (probe == high)
            high = middle;
        else if (timeAt_(probe) < time)
            low = probe + 1;
        else
            high = probe;
    }
    return low;
}

std::optional<std::uint64_t> RecordScreen::lastStored() const
{
    // Beyond it only a run that looks like sampling counts.
    const std::uint64_t likely =
        span_.open() ? std::max(span_.first, nowNanoseconds() + nanosecondsPerDay) : span_.last;
    const auto plausible = [&](std::uint64_t time) { return time >= span_.first && time <= likely; };
    for (std::uint64_t end = count_; end-- > 0;)
    {
        const std::uint64_t time = timeAt_(end);
        if (time < span_.first)
            continue;
        if (plausible(time))
        {
            std::optional<std::uint64_t> before;
            for (std::uint64_t earlier = end; earlier-- > 0;)
                if (plausible(timeAt_(earlier)))
                {
                    before = earlier;
                    break;
                }
            if (!before || timeAt_(*before) < time)
                return end;
            continue;
        }
        if (span_.open() && end >= 2)
        {
            const std::uint64_t first = timeAt_(end - 2);
            const std::uint64_t second = timeAt_(end - 1);
            if (first >= span_.first && first < second && second < time && time - first <= 2 * nanosecondsPerDay)
                return end;
        }
    }
    return std::nullopt;
}

std::string channelOfLevelFile(const boost::filesystem::path& levelFile)
{
    std::vector<std::string> parts;
    for (const auto& part : levelFile)
        parts.push_back(part.string());
    for (std::size_t i = parts.size(); i-- > 3;)
        if (parts[i - 3] == "sensors" && parts[i - 1] == "channels")
            return "channel " + parts[i] + " of device " + parts[i - 2];
    return levelFile.string();
}

std::uint64_t reportDamage(const boost::filesystem::path& levelFile, std::uint32_t recordSize, const TimeSpan& span)
{
    Reports& state = reports();
    std::lock_guard lock(state.lock);
    if (const auto known = state.files.find(levelFile.string()); known != state.files.end())
        return known->second;
    std::uint64_t damaged = 0;
    try
    {
        damaged = countDamaged(levelFile, recordSize, span);
    }
    catch (const std::exception& error)
    {
        consoleError("Damaged records of " + levelFile.string() + " could not be counted: " + error.what());
        return 0;
    }
    state.files.emplace(levelFile.string(), damaged);
    if (damaged == 0)
        return 0;
    consoleWarn("Level file " + levelFile.string() + " holds " + std::to_string(damaged) +
                " damaged records; they are skipped.");
    const std::string channel = channelOfLevelFile(levelFile);
    // Level 1 holds every point; a level above only the extremes drawn for long spans.
    if (levelFile.filename() != "L1" || !state.toldChannels.insert(channel).second)
        return damaged;
    const std::string text = "The stored data of " + channel + " are damaged: " + std::to_string(damaged) +
                             (damaged == 1 ? " point" : " points") + " in " + levelFile.string() +
                             " cannot be read and are lost. The points before and after them are read, and new "
                             "points are stored, as before.";
    std::cerr << "Quennix Warning: " << text << std::endl;
    pushJavaScript(errorNoticeScript(damagedDataTitle, text));
    return damaged;
}

void forgetDamageReportsForTests()
{
    std::lock_guard lock(reports().lock);
    reports().files.clear();
    reports().toldChannels.clear();
}

} // namespace Quennix
