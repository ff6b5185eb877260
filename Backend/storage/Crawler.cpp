#include "Backend/storage/Crawler.h"

#include "Backend/Utils.h"
#include "Backend/storage/CsvText.h"
#include "Backend/storage/StorageCoding.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace Quennix
{

void Stream::Crawler::complete()
{
    throw std::runtime_error("Crawler complete");
}

std::string Stream::Crawler::currentText(bool withValidColumn) const
{
    std::string text;
    appendCurrentText(text, withValidColumn);
    return text;
}

std::string Stream::Crawler::emptyText(bool withValidColumn) const
{
    std::string text;
    appendEmptyText(text, withValidColumn);
    return text;
}

std::vector<Stream::Crawler::Column> Stream::Crawler::channelInfo(const std::vector<std::uint32_t>& ids,
                                                                  bool withValidColumn) const
{
    const bool valid = withValidColumn && hasValidColumn_;
    std::vector<Column> columns(valid ? 2 : 1);
    const std::vector<double> periods = samplePeriods();
    const double nyquist = periods.empty() ? -1.0 : 5e8 / periods.back();
    for (std::size_t c = 0; c < columns.size(); ++c)
    {
        const bool validColumn = c == 1;
        for (const std::uint32_t id : ids)
        {
            std::string text;
            switch (id)
            {
            case channelColumn:
                text = columnName(validColumn);
                break;
            case typeColumn:
                text = typeName(validColumn);
                break;
            case sampleRateColumn:
                text = sampleRateText(validColumn);
                break;
            case startTimeColumn:
                text = CsvText::dateText(startTime());
                break;
            case endTimeColumn:
                text = CsvText::dateText(endTime());
                break;
            case frequencyRangeColumn:
            {
                char range[64];
                std::snprintf(range, sizeof range, "%fHz", nyquist);
                text = range;
                break;
            }
            case stepSizeColumn:
                text = stepSizeText();
                break;
            default:
                break;
            }
            columns[c].emplace_back(id, std::move(text));
        }
    }
    return columns;
}

CrawlCursor::CrawlCursor(std::uint64_t start, std::uint64_t end, const std::shared_ptr<Partition>& partition,
                         std::uint32_t recordSize)
    : rate(partition->getSampleRate()), format(partition->version()), start_(start), end_(end), partition_(partition),
      file_(partition->dataFolder() / "L1"), recordSize_(recordSize)
{
}

void CrawlCursor::position()
{
    const std::shared_ptr<Partition> partition = partition_.lock();
    if (!partition || !partition->hasData())
    {
        done = true;
        return;
    }
    try
    {
        reader_ = std::make_unique<LevelRecordFile>(file_, recordSize_, false);
        span_ = partition->storedSpan();
        reader_->setSpan(span_);
        if (reader_->recordCount() == 0)
        {
            done = true;
            return;
        }
        reader_->seekToTime(start_);
    }
    catch (const std::exception&)
    {
        done = true;
        return;
    }
    while (readNext())
        if (time >= start_)
            return;
}

bool CrawlCursor::readNext()
{
    if (done)
        return false;
    try
    {
        const bool stored = reader_->toStored();
        if (const std::uint64_t damaged = reader_->damagedSeen(); damaged > damaged_)
        {
            if (lost_ != nullptr)
                *lost_ += damaged - damaged_;
            damaged_ = damaged;
            reportDamage(file_, recordSize_, span_);
        }
        if (!stored)
        {
            done = true;
            return false;
        }
        const unsigned char* record = reader_->record();
        time = readBigEndian(record, 8);
        decode(record);
        reader_->skipRecord();
    }
    catch (const std::exception&)
    {
        done = true;
        return false;
    }
    if (time > end_)
    {
        done = true;
        return false;
    }
    return true;
}

CursorCrawler::CursorCrawler(const std::shared_ptr<Stream>& stream)
    : name_(stream->sensorName() + ":" + stream->channelName()), stream_(stream)
{
}

std::uint64_t CursorCrawler::currentTime() const
{
    if (cursors_.empty())
        complete();
    return cursors_.front()->time;
}

void CursorCrawler::sortCursors()
{
    std::stable_sort(cursors_.begin(), cursors_.end(), [](const auto& a, const auto& b) { return a->time < b->time; });
}

void CursorCrawler::positionCursors()
{
    for (const auto& cursor : cursors_)
    {
        cursor->countLostInto(&lostToDamage_);
        cursor->position();
    }
    std::erase_if(cursors_, [](const auto& cursor) { return cursor->done; });
    sortCursors();
}

void CursorCrawler::reorderFirst()
{
    if (cursors_.front()->done)
    {
        cursors_.erase(cursors_.begin());
        return;
    }
    const std::uint64_t time = cursors_.front()->time;
    auto place = cursors_.begin() + 1;
    while (place != cursors_.end() && (*place)->time < time)
        ++place;
    std::rotate(cursors_.begin(), cursors_.begin() + 1, place);
}

bool CursorCrawler::next()
{
    if (cursors_.empty())
        return false;
    cursors_.front()->readNext();
    reorderFirst();
    return !cursors_.empty();
}

std::vector<double> CursorCrawler::samplePeriods() const
{
    std::vector<double> periods;
    for (const auto& cursor : cursors_)
        periods.push_back(binPeriodNs(1, cursor->rate, Partition::binFactor));
    return periods;
}

void CursorCrawler::setTimesFromCursors()
{
    if (cursors_.empty())
        complete();
    startTime_ = cursors_.front()->time;
    const std::shared_ptr<Stream> stream = stream_.lock();
    endTime_ = stream ? stream->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX) : startTime_;
}

} // namespace Quennix
