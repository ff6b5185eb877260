// The crawler of a time-series stream (Backend/storage/Crawler.h): values in the unit in force at their
// time (slope x value + offset of the stream's identity and linear units, the logged data's own units for
// logged partitions), a validity column when some partition keeps flags, and logged points winning over
// the same points received while sampling (within 10 ns).
#pragma once

#include "Backend/storage/Crawler.h"
#include "Backend/storage/TimeseriesStream.h"

namespace Quennix
{

class TimeseriesStream::Crawler : public CursorCrawler
{
public:
    struct UnitEntry
    {
        vexa::Timestamp time{0, vexa::Timestamp::EPOCH_UNIX};
        int stored = 0;
        int preferred = 0;
        float slope = 1;
        float offset = 0;
        bool logged = false;
    };

    // Cursors over every partition; the unit entries of the stream (and of the stream it is derived from)
    // in time order. The unit queries run under the database lock.
    Crawler(const std::shared_ptr<TimeseriesStream>& stream, std::uint64_t start, std::uint64_t end);

    std::string columnName(bool validColumn) const override;
    std::string typeName(bool validColumn) const override;
    std::string headerText(bool withValidColumn) const override;
    void appendCurrentText(std::string& out, bool withValidColumn) const override;
    void appendEmptyText(std::string& out, bool withValidColumn) const override;
    double currentValue() const override;
    bool skipDuplicates() override;
    std::string sampleRateText(bool validColumn) const override;
    void reset() override;

    const std::vector<UnitEntry>& units() const { return units_; }

private:
    class Cursor;

    const Cursor& first() const;
    const UnitEntry& unitOf(const Cursor& cursor) const;

    std::vector<UnitEntry> units_;
    // Positions in units_ of the standard and of the logged points; they only move forward.
    mutable std::size_t standardUnit_ = 0;
    mutable std::size_t loggedUnit_ = 0;
    bool anyLogged_ = false;
};

} // namespace Quennix
