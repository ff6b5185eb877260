// Reading one level file of fixed-size records (histogram, matrix or time-series level 1) at a position
// that moves record by record, for loading partitions and for the data crawlers. Only whole records count:
// a tail cut short by an interrupted write is as if absent. Records ahead of the position are read in
// large blocks, so walking a file costs one read per block, not one per record. Every failed read throws
// std::ios_base::failure. No lock: one thread uses a reader at a time; the level may go on appending.
#pragma once

#include "Backend/storage/PosixFile.h"

#include <cstdint>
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

    // From the position on, the first record whose time is at or after `time`; past the last record when
    // none is. A position already on the last record stays. An empty file throws.
    void seekToTime(std::uint64_t time);
    // On the last whole record; an empty file throws.
    void seekToLastRecord();
    // No whole record at the position.
    bool atEnd() const;
    // The timestamp of the record at the position; the position stays.
    std::uint64_t readTimestamp() const;
    // The bytes of the record at the position, valid until the next read; the position stays.
    const unsigned char* record() const;

    const boost::filesystem::path& path() const { return file_.path(); }

private:
    std::uint64_t timestampAt(std::uint64_t index) const;

    PosixFile file_;
    std::uint32_t recordSize_;
    std::uint64_t position_ = 0;
    // Records read ahead: the bytes from aheadStart_ on.
    mutable std::vector<unsigned char> ahead_;
    mutable std::uint64_t aheadStart_ = 0;
};

} // namespace Quennix
