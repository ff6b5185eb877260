/*
 * Reads and writes the fixed-size records of one time-series level file: a big-endian 8-byte time,
 * a value of 4 or 8 bytes and, in some formats, a 4-byte validity word. The seeks set position_;
 * readPoint, readTimestamp and writePoint work there without moving it, while readPoints advances
 * it. Once setSpan has given a span, screen() supplies a RecordScreen that tells the reading
 * methods which records to step over.
 */
#include "Backend/storage/TimeseriesFile.h"

#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/ValueFormat.h"

#include <algorithm>
#include <bit>
#include <ios>
#include <system_error>

namespace Quennix
{

namespace
{

[[noreturn]] void emptyFile(const boost::filesystem::path& path)
{
    throw std::ios_base::failure("no record in " + path.string(), std::make_error_code(std::io_errc::stream));
}

} // namespace

TimeseriesFile::TimeseriesFile(const boost::filesystem::path& path, std::uint16_t format)
    : file_(path, PosixFile::readWriteCreate), format_(format), recordSize_(ValueFormat::recordSize(format))
{
}

std::uint64_t TimeseriesFile::recordCount() const
{
    // Integer division leaves out a partial tail: 30 bytes of 12-byte records count as 2.
    return file_.size() / recordSize_;
}

TimeseriesDataPoint TimeseriesFile::readPoint() const
{
    unsigned char record[ValueFormat::unknownRecordSize];
    if (!ValueFormat::isKnown(format_) || position_ + recordSize_ > recordCount() * recordSize_)
        throw std::ios_base::failure("read past the end of " + file_.path().string(),
                                     std::make_error_code(std::io_errc::stream));
    file_.read(record, recordSize_, position_);
    return decode(record);
}

void TimeseriesFile::setSpan(const TimeSpan& span)
{
    // Saved first, because damageSeen() also asks the screen, which is dropped below.
    damageSeen_ = damageSeen();
    span_ = span;
    screen_.reset();
}

// Callers make sure span_ is set. The screen is built for a fixed record count, so it is replaced
// once the file has grown or shrunk.
RecordScreen& TimeseriesFile::screen()
{
    const std::uint64_t count = recordCount();
    if (!screen_ || screen_->count() != count)
    {
        damageSeen_ = damageSeen();
        // The old screen's lambda holds a raw pointer into times_, so the screen goes before
        // times_ is replaced.
        screen_.reset();
        times_ = std::make_unique<RecordTimes>(file_, recordSize_);
        screen_.emplace(*span_, count, [times = times_.get()](std::uint64_t index) { return times->at(index); });
    }
    return *screen_;
}

bool TimeseriesFile::holdsStored()
{
    // Without a span no record can be judged damaged, so one whole record is enough.
    if (!span_)
        return !empty();
    return !empty() && screen().lastStored().has_value();
}

std::vector<TimeseriesDataPoint> TimeseriesFile::readPoints(std::size_t count)
{
    std::vector<TimeseriesDataPoint> points;
    const std::uint64_t end = recordCount() * recordSize_;
    if (!ValueFormat::isKnown(format_))
        return points;
    // A block may consist of damaged records only, so blocks are read until one yields a point or
    // the file ends; an empty result then means the end.
    while (points.empty() && position_ < end)
    {
        // With 12-byte records and 36 bytes left, a count of 100 is cut to 3.
        const auto records = static_cast<std::size_t>(std::min<std::uint64_t>(count, (end - position_) / recordSize_));
        std::vector<unsigned char> bytes(records * recordSize_);
        file_.read(bytes.data(), bytes.size(), position_);
        points.reserve(records);
        RecordScreen* screening = span_ ? &screen() : nullptr;
        const std::uint64_t first = position_ / recordSize_;
        for (std::size_t i = 0; i < records; ++i)
            if (screening == nullptr || screening->take(first + i))
                points.push_back(decode(bytes.data() + i * recordSize_));
        position_ += bytes.size();
    }
    return points;
}

TimeseriesDataPoint TimeseriesFile::decode(const unsigned char* record) const
{
    TimeseriesDataPoint point;
    point.timestamp = vexa::Timestamp(readBigEndian(record, 8), vexa::Timestamp::EPOCH_UNIX);
    point.isSet = true;
    int validityAt = 12;
    if (ValueFormat::isDouble(format_))
    {
        point.value = std::bit_cast<double>(readBigEndian(record + 8, 8));
        validityAt = 16;
    }
    else if (ValueFormat::isUint32(format_))
        point.value = static_cast<std::uint32_t>(readBigEndian(record + 8, 4));
    else
        point.value = std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(record + 8, 4)));
    if (ValueFormat::hasValidity(format_))
    {
        point.validPresent = true;
        point.valid = readBigEndian(record + validityAt, 4) != 0;
    }
    return point;
}

std::uint64_t TimeseriesFile::readTimestamp() const
{
    // Only the 8 time bytes are read, which keeps the probes of seekToTime small, yet a whole
    // record must be there.
    unsigned char stamp[8];
    if (position_ + recordSize_ > recordCount() * recordSize_)
        throw std::ios_base::failure("read past the end of " + file_.path().string(),
                                     std::make_error_code(std::io_errc::stream));
    file_.read(stamp, sizeof stamp, position_);
    return readBigEndian(stamp, 8);
}

TimeseriesDataPoint TimeseriesFile::readFirstPoint()
{
    position_ = 0;
    if (span_)
    {
        RecordScreen& records = screen();
        records.restart();
        // If every record is damaged, the position ends behind the last one and readPoint throws,
        // as it does for an empty file.
        while (position_ / recordSize_ < records.count() && !records.take(position_ / recordSize_))
            skipRecord();
    }
    return readPoint();
}

TimeseriesDataPoint TimeseriesFile::readLastPoint()
{
    const std::uint64_t count = recordCount();
    if (count == 0)
        emptyFile(file_.path());
    position_ = (count - 1) * recordSize_;
    if (span_)
    {
        const std::optional<std::uint64_t> last = screen().lastStored();
        if (!last)
            emptyFile(file_.path());
        // Records behind the last stored one are passed over here without take(), so the damage is
        // noted directly. With 10 records and the last stored at index 7, 8 < 10 sets the flag.
        if (*last + 1 < count)
            damageSeen_ = true;
        position_ = *last * recordSize_;
    }
    return readPoint();
}

void TimeseriesFile::seekToEnd()
{
    position_ = recordCount() * recordSize_;
}

void TimeseriesFile::seekToTime(std::uint64_t time)
{
    const std::uint64_t count = recordCount();
    if (count == 0)
        emptyFile(file_.path());
    if (span_)
    {
        RecordScreen& records = screen();
        records.restart();
        position_ = records.lowerBound(time) * recordSize_;
        return;
    }
    // Signed, because high becomes -1 when `time` lies before record 0. The search relies on
    // ascending times.
    std::int64_t low = 0;
    std::int64_t high = static_cast<std::int64_t>(count) - 1;
    std::uint64_t last = 0;
    while (low <= high)
    {
        const std::int64_t middle = (low + high) / 2;
        position_ = static_cast<std::uint64_t>(middle) * recordSize_;
        last = readTimestamp();
        if (last == time)
            return;
        if (last > time)
            high = middle - 1;
        else
            low = middle + 1;
    }
    // The position is still on the last record probed. For times 10, 20, 30, seeking 25 probes 20
    // and then 30 and stays on 30; seeking 35 also ends on 30, which is earlier, so it steps on to
    // the end.
    if (last < time)
        skipRecord();
}

void TimeseriesFile::writePoint(const TimeseriesDataPoint& point)
{
    unsigned char record[ValueFormat::unknownRecordSize];
    if (!ValueFormat::isKnown(format_))
        return;
    putBigEndian(record, point.nanoseconds(), 8);
    int validityAt = 12;
    if (ValueFormat::isDouble(format_))
    {
        putBigEndian(record + 8, std::bit_cast<std::uint64_t>(point.value), 8);
        validityAt = 16;
    }
    else if (ValueFormat::isUint32(format_))
        putBigEndian(record + 8, ValueFormat::toUint32(point.value), 4);
    else
        putBigEndian(record + 8, std::bit_cast<std::uint32_t>(static_cast<float>(point.value)), 4);
    // validityAt is also the length without a flag: 8 + 8 = 16 for a double, 20 with the validity
    // word. validPresent has to agree with format_, or the length would differ from recordSize_.
    std::size_t length = static_cast<std::size_t>(validityAt);
    if (point.validPresent)
    {
        putBigEndian(record + validityAt, point.valid ? 1 : 0, 4);
        length += 4;
    }
    file_.write(record, length, position_);
}

void TimeseriesFile::truncateToWholeRecords()
{
    const std::uint64_t size = file_.size();
    // A 30-byte file of 12-byte records has 6 bytes over and shrinks to 24.
    if (size % recordSize_ != 0)
        file_.truncate(size - size % recordSize_);
}

} // namespace Quennix
