/*
 * Reads a time-series stream's points across its partitions and converts each value to the unit in
 * force. The constructor makes one cursor per partition and loads the unit entries sorted by time;
 * reset() then positions the cursors, notes whether flags or logged data occur and drops
 * duplicates. The front cursor holds the current point, which currentValue and appendCurrentText
 * reach through first(). unitOf remembers how far it got in the unit list, separately for logged
 * and standard points.
 */
#include "Backend/storage/TimeseriesCrawler.h"

#include "Backend/FatalError.h"
#include "Backend/Utils.h"
#include "Backend/storage/CsvText.h"
#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/ValueFormat.h"

#include <algorithm>
#include <bit>

namespace Quennix
{

// Holds the decoded current record of one partition. validity stays none for formats without a
// flag, and logged decides both which side gives way in skipDuplicates and whose units apply.
class TimeseriesStream::Crawler::Cursor : public CrawlCursor
{
public:
    Cursor(std::uint64_t start, std::uint64_t end, const std::shared_ptr<TimeseriesPartition>& partition)
        : CrawlCursor(start, end, partition, ValueFormat::recordSize(partition->format())),
          logged(rate.partitionType == SampleRate::logged)
    {
    }

    double value = 0;
    LiveValidity validity = LiveValidity::none;
    const bool logged;

private:
    void decode(const unsigned char* record) override
    {
        // The value starts at byte 8, after the timestamp, and takes 4 bytes unless it is a
        // double, so a validity word lies at byte 12 or, behind a double, at byte 16.
        int validityAt = 12;
        if (ValueFormat::isDouble(format))
        {
            value = std::bit_cast<double>(readBigEndian(record + 8, 8));
            validityAt = 16;
        }
        else if (ValueFormat::isUint32(format))
            value = static_cast<std::uint32_t>(readBigEndian(record + 8, 4));
        else
            value = std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(record + 8, 4)));
        if (ValueFormat::hasValidity(format))
            validity = readBigEndian(record + validityAt, 4) != 0 ? LiveValidity::valid : LiveValidity::invalid;
    }
};

std::unique_ptr<Stream::Crawler> TimeseriesStream::createCrawler(std::uint64_t start, std::uint64_t end)
{
    // The cursors read the level files, so points still pending in the writers would be missing
    // from the crawl.
    stopWriters();
    return std::make_unique<Crawler>(self(), start, end);
}

TimeseriesStream::Crawler::Crawler(const std::shared_ptr<TimeseriesStream>& stream, std::uint64_t start,
                                   std::uint64_t end)
    : CursorCrawler(stream)
{
    for (const auto& partition : stream->partitionList())
        cursors_.push_back(std::make_unique<Cursor>(start, end, partition));

    const StorageDatabase& database = stream->database();
    // One hold spans both queries, so no other holder of this lock can change the units between
    // them.
    std::lock_guard lock(database.lock());
    try
    {
        SqliteWrap::Statement own =
            database.database().prepare("SELECT type, stored, preferred, timestamp, slope, offset, logged FROM units "
                                        "WHERE stream_id = ? AND ( type = ? OR type = ?);");
        own.bindInt64(1, stream->id()).bindInt(2, Unit::identity).bindInt(3, Unit::linear);
        while (own.tryStep().hasRow())
        {
            const SqliteWrap::Row row = own.row();
            UnitEntry entry;
            entry.time = vexa::Timestamp(static_cast<std::uint64_t>(row.getInt64(3)), vexa::Timestamp::EPOCH_UNIX);
            entry.stored = row.getInt(1);
            entry.preferred = row.getInt(2);
            entry.logged = !row.isNull(6) && row.getInt(6) != 0;
            // Identity rows keep slope 1 and offset 0 from UnitEntry. A linear row with slope 2
            // and a null offset turns a stored 5 into 10.
            if (row.getInt(0) == Unit::linear)
            {
                entry.slope = row.isNull(4) ? 1.0f : static_cast<float>(row.getDouble(4));
                entry.offset = row.isNull(5) ? 0.0f : static_cast<float>(row.getDouble(5));
            }
            units_.push_back(entry);
        }
        // Entries of the source stream bring only unit numbers, time and the logged mark; their
        // slope and offset stay 1 and 0. When derivedFrom is NULL the comparison matches no row.
        SqliteWrap::Statement source = database.database().prepare(
            "SELECT stored, preferred, timestamp, logged FROM units WHERE stream_id = (SELECT derivedFrom FROM "
            "streams WHERE stream_id = ? LIMIT 1) AND ( type = ? OR type = ?);");
        source.bindInt64(1, stream->id()).bindInt(2, Unit::identity).bindInt(3, Unit::linear);
        while (source.tryStep().hasRow())
        {
            const SqliteWrap::Row row = source.row();
            UnitEntry entry;
            entry.stored = row.getInt(0);
            entry.preferred = row.getInt(1);
            entry.time = vexa::Timestamp(static_cast<std::uint64_t>(row.getInt64(2)), vexa::Timestamp::EPOCH_UNIX);
            entry.logged = !row.isNull(3) && row.getInt(3) != 0;
            units_.push_back(entry);
        }
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in TimeseriesStream::createCrawler : ") + error.what());
    }
    // unitOf indexes units_ without a check, so there has to be an entry; the default one leaves
    // values unchanged.
    if (units_.empty())
        units_.emplace_back();
    // unitOf stops at the first later entry of its kind and so needs ascending times. The stable
    // sort keeps entries of equal time in the order they were loaded.
    std::stable_sort(units_.begin(), units_.end(),
                     [](const UnitEntry& a, const UnitEntry& b)
                     { return a.time.nanoseconds(a.time.epoch()) < b.time.nanoseconds(b.time.epoch()); });
}

const TimeseriesStream::Crawler::Cursor& TimeseriesStream::Crawler::first() const
{
    if (cursors_.empty())
        complete();
    return static_cast<const Cursor&>(*cursors_.front());
}

void TimeseriesStream::Crawler::reset()
{
    positionCursors();
    hasValidColumn_ = std::any_of(cursors_.begin(), cursors_.end(),
                                  [](const auto& cursor) { return ValueFormat::hasValidity(cursor->format); });
    anyLogged_ = std::any_of(cursors_.begin(), cursors_.end(),
                             [](const auto& cursor) { return static_cast<const Cursor&>(*cursor).logged; });
    // Needs anyLogged_ from the step above and may move cursors, so the times are taken from them
    // only afterwards.
    skipDuplicates();
    setTimesFromCursors();
}

// Compares each logged cursor with each standard one and moves the standard one on by a record
// when both stand on the same point. With a logged point at 1000 ns, a standard point at 1008 is
// dropped and one at 1011 stays. Returns whether a cursor moved.
bool TimeseriesStream::Crawler::skipDuplicates()
{
    if (!anyLogged_ || cursors_.size() < 2)
        return false;
    bool moved = false;
    for (std::size_t a = 0; a < cursors_.size(); ++a)
        for (std::size_t b = 0; b < cursors_.size(); ++b)
        {
            auto& logged = static_cast<Cursor&>(*cursors_[a]);
            auto& standard = static_cast<Cursor&>(*cursors_[b]);
            if (a == b || !logged.logged || standard.logged || logged.done || standard.done)
                continue;
            // Taking the smaller from the larger avoids unsigned wrap: 1000 - 1008 would become a
            // huge number and the pair would be missed.
            const std::uint64_t apart =
                logged.time > standard.time ? logged.time - standard.time : standard.time - logged.time;
            if (apart <= 10)
            {
                standard.readNext();
                moved = true;
            }
        }
    if (!moved)
        return false;
    // Finished cursors are erased only after the loops, which index cursors_. Moved cursors have
    // new times, so the order is restored before first() uses the front again.
    std::erase_if(cursors_, [](const auto& cursor) { return cursor->done; });
    sortCursors();
    return true;
}

// Moves the position for the cursor's kind to the last entry of that kind that is not later than
// the cursor. With standard entries at 0 and 200 and a logged one at 100, a standard point at 250
// skips the logged entry and gets the one at 200. Both positions start at 0, so a point before the
// first change still gets a unit.
const TimeseriesStream::Crawler::UnitEntry& TimeseriesStream::Crawler::unitOf(const Cursor& cursor) const
{
    std::size_t& position = cursor.logged ? loggedUnit_ : standardUnit_;
    for (;;)
    {
        std::size_t later = position + 1;
        while (later < units_.size() && units_[later].logged != cursor.logged)
            ++later;
        if (later >= units_.size() || units_[later].time.nanoseconds(vexa::Timestamp::EPOCH_UNIX) > cursor.time)
            break;
        position = later;
    }
    return units_[position];
}

double TimeseriesStream::Crawler::currentValue() const
{
    const Cursor& cursor = first();
    const UnitEntry& unit = unitOf(cursor);
    return static_cast<double>(unit.slope) * cursor.value + static_cast<double>(unit.offset);
}

std::string TimeseriesStream::Crawler::columnName(bool validColumn) const
{
    return validColumn ? name_ + ":valid" : name_;
}

std::string TimeseriesStream::Crawler::typeName(bool validColumn) const
{
    return validColumn ? "ValidFlag" : "Timeseries";
}

std::string TimeseriesStream::Crawler::headerText(bool withValidColumn) const
{
    // The same condition governs the cells in appendCurrentText and appendEmptyText, which keeps
    // header and rows equally wide.
    return withValidColumn && hasValidColumn_ ? name_ + "," + columnName(true) : name_;
}

void TimeseriesStream::Crawler::appendCurrentText(std::string& out, bool withValidColumn) const
{
    CsvText::appendValueText(out, currentValue());
    if (withValidColumn && hasValidColumn_)
    {
        out += ',';
        out += validCellText(first().validity);
    }
}

void TimeseriesStream::Crawler::appendEmptyText(std::string& out, bool withValidColumn) const
{
    if (withValidColumn && hasValidColumn_)
        out += ',';
}

std::string TimeseriesStream::Crawler::sampleRateText(bool validColumn) const
{
    // For the validity column, only partitions whose format keeps a flag contribute a label.
    return joinLabels([](const CrawlCursor& cursor) { return rateTypeLabel(cursor.rate); },
                      [validColumn](const CrawlCursor& cursor)
                      { return !validColumn || ValueFormat::hasValidity(cursor.format); },
                      false);
}

} // namespace Quennix
