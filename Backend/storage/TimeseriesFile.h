// Random-access reading and writing of one time-series level file, for rebuilding a partition's pyramid
// after a restart and for the data crawlers. It sees only what the level has flushed, works on whole
// records (a tail cut short by an interrupted write counts as absent) and keeps one position shared by
// reading and writing. It has no lock: one thread uses it at a time.
#pragma once

#include "Backend/storage/DamagedRecords.h"
#include "Backend/storage/DataPoints.h"
#include "Backend/storage/PosixFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Quennix
{

class TimeseriesFile
{
public:
    // Creates the file when missing.
    TimeseriesFile(const boost::filesystem::path& path, std::uint16_t format);

    std::uint16_t format() const { return format_; }
    std::uint8_t recordSize() const { return recordSize_; }
    // Whole records in the file.
    std::uint64_t recordCount() const;
    bool empty() const { return recordCount() == 0; }
    std::uint64_t position() const { return position_; }

    // The times its records may have. From then on damaged records (DamagedRecords.h) are stepped over by
    // readFirstPoint, readLastPoint, seekToTime and readPoints.
    void setSpan(const TimeSpan& span);
    // It holds a record that is not damaged.
    bool holdsStored();
    // A damaged record was stepped over.
    bool damageSeen() const { return damageSeen_ || (screen_ && screen_->damaged() != 0); }

    // The record at the position (time on the 1970 epoch, the value widened to double, the validity flag
    // of formats that keep one); the position does not move. Past the last record: std::ios_base::failure.
    TimeseriesDataPoint readPoint() const;
    // The timestamp at the position; the position does not move.
    std::uint64_t readTimestamp() const;
    void skipRecord() { position_ += recordSize_; }
    TimeseriesDataPoint readFirstPoint();
    TimeseriesDataPoint readLastPoint();
    // After the last whole record.
    void seekToEnd();
    // On the first record at or after `time`, or at the end when every record is earlier. An empty file
    // throws std::ios_base::failure. With a span, damaged records may lie before the one found.
    void seekToTime(std::uint64_t time);
    // Up to `count` records from the position on, which moves past them (with a span: stored ones, at
    // least one unless the file ends).
    std::vector<TimeseriesDataPoint> readPoints(std::size_t count);
    // Writes one record at the position, which stays on it; callers follow with skipRecord.
    void writePoint(const TimeseriesDataPoint& point);
    // Drops a tail that is not a whole record.
    void truncateToWholeRecords();

private:
    TimeseriesDataPoint decode(const unsigned char* record) const;
    // Over the records the file holds now.
    RecordScreen& screen();

    PosixFile file_;
    std::uint16_t format_;
    std::uint8_t recordSize_;
    std::uint64_t position_ = 0;
    std::optional<TimeSpan> span_;
    std::unique_ptr<RecordTimes> times_;
    std::optional<RecordScreen> screen_;
    bool damageSeen_ = false;
};

} // namespace Quennix
