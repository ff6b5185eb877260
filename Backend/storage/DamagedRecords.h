// Level files damaged where they lie: bytes overwritten in place by a failing disk, a file system's repair or
// a user. Every record of a level file has the file's size, and a file only grows by whole records, so
// damage never moves the records around it: after a damaged region the records are found again at their
// own offsets. What is damaged is told by the records' times alone (a value can be any number): a level
// file holds its partition's points in strictly increasing time order, all within the partition's span,
// from its first point to its last.
//
// A record is stored (not damaged) when its time lies within the span, after the record taken before it,
// and before the next record that does both: a damaged time is any number, so one that happens to fall
// within the span is found out by the records that follow it. Readers step over damaged records and count
// them; the first time one is met in a file, the file's damaged records are counted over the whole file and
// the user is told once per channel (reportDamage).
#pragma once

#include "Backend/storage/PosixFile.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace Quennix
{

// The times a partition's records may have: its first point's to its last point's, both included.
struct TimeSpan
{
    std::uint64_t first = 0;
    std::uint64_t last = std::numeric_limits<std::uint64_t>::max();

    bool holds(std::uint64_t time) const { return time >= first && time <= last; }
    // The last point is not known yet (a partition being loaded).
    bool open() const { return last == std::numeric_limits<std::uint64_t>::max(); }
};

// The times of a file's whole records, read a window at a time.
class RecordTimes
{
public:
    RecordTimes(const PosixFile& file, std::uint32_t recordSize);

    std::uint64_t count() const { return count_; }
    // The file holds `count` records now (it grew); what was taken stays taken.
    void growTo(std::uint64_t count) { count_ = count; }
    // The time of record `index` (< count()).
    std::uint64_t at(std::uint64_t index) const;

private:
    const PosixFile& file_;
    std::uint32_t recordSize_;
    std::uint64_t count_;
    mutable std::vector<unsigned char> window_;
    mutable std::uint64_t windowFirst_ = 0;
    mutable std::uint64_t windowCount_ = 0;
};

// Which records of a file are stored, for a reader that goes forward through them.
class RecordScreen
{
public:
    using TimeAt = std::function<std::uint64_t(std::uint64_t index)>;

    RecordScreen(TimeSpan span, std::uint64_t count, TimeAt timeAt);

    const TimeSpan& span() const { return span_; }
    std::uint64_t count() const { return count_; }
    // The file holds `count` records now (it grew); what was taken stays taken.
    void growTo(std::uint64_t count) { count_ = count; }

    // Whether record `index` is stored, as the next record after the last one taken; a stored one is taken,
    // a damaged one counted.
    bool take(std::uint64_t index);
    // For a caller that has read the record's time and the next record's: true when the record is in order
    // with its neighbours, as nearly all are (it is taken, for a few comparisons); false leaves it to take.
    bool takeInOrder(std::uint64_t time, std::uint64_t nextTime)
    {
        if (!span_.holds(time) || (previous_ && time <= *previous_) || !span_.holds(nextTime) || nextTime <= time)
            return false;
        previous_ = time;
        return true;
    }
    // The next record is read without one before it (after a seek).
    void restart() { previous_.reset(); }
    std::uint64_t damaged() const { return damaged_; }

    // The first record at or after `from` whose time lies in the span and is not before `time`; count() when
    // none. A binary search that steps over the records outside the span.
    std::uint64_t lowerBound(std::uint64_t time, std::uint64_t from = 0) const;
    // The last stored record, none when the file holds none. With an open span, the last record within the
    // first time and a day from now that follows the one before it; a later one only where it ends a run of
    // three close together, as sampling makes them (a device whose clock runs ahead).
    std::optional<std::uint64_t> lastStored() const;

private:
    // The first record after `index` that lies in the span and after the last one taken.
    std::optional<std::uint64_t> nextCandidate(std::uint64_t index) const;

    TimeSpan span_;
    std::uint64_t count_;
    TimeAt timeAt_;
    std::optional<std::uint64_t> previous_;
    std::uint64_t damaged_ = 0;
};

// A reader met damaged records in `levelFile`. The first time for a file, its damaged records are counted
// over the whole file and logged; a level 1 file then tells the user once per channel which channel of
// which device has damaged data and how many points are lost. Returns the file's count.
std::uint64_t reportDamage(const boost::filesystem::path& levelFile, std::uint32_t recordSize, const TimeSpan& span);

// "channel CH of device DEVICE" for a file below a channel's folder, else the file's path.
std::string channelOfLevelFile(const boost::filesystem::path& levelFile);

// Test seam: forgets what was reported.
void forgetDamageReportsForTests();

inline constexpr const char* damagedDataTitle = "Damaged Data";

} // namespace Quennix
