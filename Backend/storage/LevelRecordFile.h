// Reading one level file of fixed-size records (histogram, matrix or time-series level 1) at a position
// that moves record by record, for loading partitions and for the data crawlers. Only whole records count:
// a tail cut short by an interrupted write is as if absent. Records ahead of the position are read in
// large blocks, so walking a file costs one read per block, not one per record. Every failed read throws
// std::ios_base::failure. No lock: one thread uses a reader at a time; the level may go on appending.
#pragma once

#include "Backend/storage/DamagedRecords.h"
#include "Backend/storage/PosixFile.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Quennix
{

class LevelRecordFile
{
public:
    // With `create` a missing file is made empty (the level files' own rule); else it must exist.
    LevelRecordFile(const boost::filesystem::path& path, std::uint32_t recordSize, bool create = true);
    LevelRecordFile(LevelRecordFile&&) = default;
    virtual ~LevelRecordFile() = default;

    std::uint32_t recordSize() const { return recordSize_; }
    // Whole records in the file now.
    std::uint64_t recordCount() const;
    // A byte offset, always at the start of a record.
    std::uint64_t position() const { return position_; }
    void seek(std::uint64_t offset) { position_ = offset; }
    void skipRecord() { position_ += recordSize_; }

    // The times its records may have. From then on damaged records (DamagedRecords.h) are stepped over by
    // seekToTime, toStored and seekToLastRecord, and counted.
    void setSpan(const TimeSpan& span);
    // From the position on, the first record whose time is at or after `time`; past the last record when
    // none is. A position already on the last record stays. An empty file throws. With a span, a damaged
    // record may be left before the one found: toStored steps over it.
    void seekToTime(std::uint64_t time);
    // On the last whole record (with a span: the last stored one); an empty file (or none stored) throws.
    void seekToLastRecord();
    // From the position on, onto the next stored record, stepping over damaged ones; false at the end. The
    // record is taken: the next call looks for one after it, so the caller moves on with skipRecord. Without
    // a span every whole record is stored.
    bool toStored();
    // Damaged records stepped over so far.
    std::uint64_t damagedSeen() const { return damaged_ + (screen_ ? screen_->damaged() : 0); }
    // No whole record at the position.
    bool atEnd() const;
    // The timestamp of the record at the position; the position stays.
    std::uint64_t readTimestamp() const;
    // The bytes of the record at the position, valid until the next read; the position stays.
    const unsigned char* record() const;

    const boost::filesystem::path& path() const { return file_.path(); }

private:
    std::uint64_t timestampAt(std::uint64_t index) const;
    // Over the records the file holds now.
    RecordScreen& screen();

    PosixFile file_;
    std::uint32_t recordSize_;
    std::uint64_t position_ = 0;
    // Records read ahead: the bytes from aheadStart_ on.
    mutable std::vector<unsigned char> ahead_;
    mutable std::uint64_t aheadStart_ = 0;
    std::optional<TimeSpan> span_;
    std::optional<RecordScreen> screen_;
    // Counted by screens of an earlier span, and at a damaged end.
    std::uint64_t damaged_ = 0;
};

} // namespace Quennix
