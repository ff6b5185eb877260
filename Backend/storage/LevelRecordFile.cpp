/*
 * Walks a file of equal-sized records by byte position, with one read-ahead buffer that record()
 * fills and that atEnd(), timestampAt() and toStored() look into before going to the file. The
 * search by time reads single timestamps, while reading forward goes by blocks. Once setSpan() has
 * given the allowed times, a RecordScreen built on first use decides which records count for
 * seekToTime(), seekToLastRecord() and toStored(). That screen has to follow the file's growth and
 * is restarted after a search has moved the position.
 */
#include "Backend/storage/LevelRecordFile.h"

#include "Backend/storage/StorageCoding.h"

#include <algorithm>
#include <ios>
#include <system_error>

namespace Quennix
{

namespace
{

// About this many bytes a read ahead.
constexpr std::uint64_t aheadBytes = 256 * 1024;

[[noreturn]] void pastTheEnd(const boost::filesystem::path& path)
{
    throw std::ios_base::failure("read past the end of " + path.string(), std::make_error_code(std::io_errc::stream));
}

} // namespace

LevelRecordFile::LevelRecordFile(const boost::filesystem::path& path, std::uint32_t recordSize, bool create)
    : file_(path, create ? PosixFile::readWriteCreate : PosixFile::readOnly), recordSize_(recordSize)
{
    if (recordSize_ == 0)
        throw std::ios_base::failure("no record size for " + path.string(), std::make_error_code(std::io_errc::stream));
}

std::uint64_t LevelRecordFile::recordCount() const
{
    return file_.size() / recordSize_;
}

bool LevelRecordFile::atEnd() const
{
    // The buffer answers first, which spares asking for the file size at each record of a walk.
    if (position_ + recordSize_ <= aheadStart_ + ahead_.size() && position_ >= aheadStart_)
        return false;
    return position_ / recordSize_ >= recordCount();
}

const unsigned char* LevelRecordFile::record() const
{
    if (position_ < aheadStart_ || position_ + recordSize_ > aheadStart_ + ahead_.size())
    {
        const std::uint64_t end = recordCount() * recordSize_;
        if (position_ % recordSize_ != 0 || position_ + recordSize_ > end)
            pastTheEnd(file_.path());
        // At least one record, even when a record is larger than the block. With 24-byte records
        // this is 10922 records, or 262128 bytes, cut down to what is left before the end of the
        // last whole record.
        const std::uint64_t records = std::max<std::uint64_t>(1, aheadBytes / recordSize_);
        const std::uint64_t length = std::min(records * recordSize_, end - position_);
        ahead_.resize(static_cast<std::size_t>(length));
        aheadStart_ = position_;
        file_.read(ahead_.data(), ahead_.size(), position_);
    }
    return ahead_.data() + (position_ - aheadStart_);
}

std::uint64_t LevelRecordFile::readTimestamp() const
{
    return readBigEndian(record(), 8);
}

// Outside the buffer it reads only eight bytes and leaves the buffer alone, so the scattered
// probes of a search do not throw away a block.
std::uint64_t LevelRecordFile::timestampAt(std::uint64_t index) const
{
    const std::uint64_t offset = index * recordSize_;
    if (offset >= aheadStart_ && offset + recordSize_ <= aheadStart_ + ahead_.size())
        return readBigEndian(ahead_.data() + (offset - aheadStart_), 8);
    unsigned char stamp[8];
    file_.read(stamp, sizeof stamp, offset);
    return readBigEndian(stamp, 8);
}

void LevelRecordFile::setSpan(const TimeSpan& span)
{
    span_ = span;
    // The old screen's count goes into the total before the screen is dropped, or damagedSeen()
    // would lose it.
    if (screen_)
        damaged_ += screen_->damaged();
    screen_.reset();
}

// Needs span_ to be set, as it is dereferenced without a check; the callers test it first.
RecordScreen& LevelRecordFile::screen()
{
    const std::uint64_t count = recordCount();
    if (!screen_)
        screen_.emplace(*span_, count, [this](std::uint64_t index) { return timestampAt(index); });
    else if (screen_->count() != count)
        screen_->growTo(count);
    return *screen_;
}

void LevelRecordFile::seekToLastRecord()
{
    const std::uint64_t count = recordCount();
    if (count == 0)
        pastTheEnd(file_.path());
    if (!span_)
    {
        position_ = (count - 1) * recordSize_;
        return;
    }
    const std::optional<std::uint64_t> last = screen().lastStored();
    if (!last)
        pastTheEnd(file_.path());
    // With 10 records and the last stored one at index 7, this adds 2.
    if (*last + 1 < count)
        damaged_ += count - 1 - *last;
    position_ = *last * recordSize_;
}

bool LevelRecordFile::toStored()
{
    if (!span_)
        return !atEnd();
    if (!screen_)
        screen();
    for (; !atEnd(); skipRecord())
    {
        // The record and the next one in what was read ahead: their times are at hand.
        if (position_ >= aheadStart_ && position_ + 2 * recordSize_ <= aheadStart_ + ahead_.size())
        {
            const unsigned char* at = ahead_.data() + (position_ - aheadStart_);
            if (screen_->takeInOrder(readBigEndian(at, 8), readBigEndian(at + recordSize_, 8)))
                return true;
        }
        // At the last record the screen knows of, screen() looks at the file size again, so
        // records appended during the walk are taken in. Before that, the screen is used directly.
        const std::uint64_t index = position_ / recordSize_;
        if ((index + 1 < screen_->count() ? *screen_ : screen()).take(index))
            return true;
    }
    return false;
}

void LevelRecordFile::seekToTime(std::uint64_t time)
{
    const std::uint64_t count = recordCount();
    if (count == 0)
        pastTheEnd(file_.path());
    // Signed, because a probe at index 0 that is too late sets high to -1. The search starts at
    // the current record, so it never moves back.
    std::int64_t low = static_cast<std::int64_t>(position_ / recordSize_);
    std::int64_t high = static_cast<std::int64_t>(count) - 1;
    if (high < low)
        return;
    const std::uint64_t from = position_ / recordSize_;
    std::uint64_t found = 0;
    std::int64_t at = low;
    while (low <= high)
    {
        at = (low + high) / 2;
        found = timestampAt(static_cast<std::uint64_t>(at));
        // A search misled by a damaged time starts again, stepping over such times.
        if (span_ && !span_->holds(found))
        {
            RecordScreen& records = screen();
            records.restart();
            position_ = records.lowerBound(time, from) * recordSize_;
            return;
        }
        if (found == time)
            break;
        if (found > time)
            high = at - 1;
        else
            low = at + 1;
    }
    // The last probe is either the record wanted or the one just before it. For times 10, 20, 30
    // and a wanted 15, the probes are 20 and then 10, and the skip lands on 20.
    position_ = static_cast<std::uint64_t>(at) * recordSize_;
    if (found < time)
        skipRecord();
    if (span_)
        screen().restart();
}

} // namespace Quennix
