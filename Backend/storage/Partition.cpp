/*
 * Holds what the partitions of a stream have in common: folders, time span and the entry to the
 * chain of levels. The end time starts at the start time and moves through setEnd, while
 * updateEndTime writes it to the table as a separate step. Lookups of a level start at level 1 and
 * follow each level's link to the next.
 */
#include "Backend/storage/Partition.h"

#include "Backend/Utils.h"
#include "Backend/storage/RepositoryFolder.h"
#include "Backend/storage/ValueFormat.h"

namespace Quennix
{

// The initialisers rely on the member order in the class: folder_ reads the rate before
// sampleRate_ takes it over, and dataFolder_ builds on folder_. Reordering the members could
// dereference a rate that was already moved away.
Partition::Partition(std::int64_t id, std::unique_ptr<SampleRate> rate, const vexa::Timestamp& startTime, bool hasData,
                     const boost::filesystem::path& streamFolder, std::uint32_t streamType, std::uint16_t version)
    : DbDevice(id), endTimeNs_(startTime.nanoseconds(startTime.epoch())), hasData_(hasData), startTime_(startTime),
      folder_(streamFolder / "partitions" / rate->str()), streamType_(streamType),
      dataFolder_(folder_ / ValueFormat::dataFolderName(version)), sampleRate_(std::move(rate)), version_(version)
{
    RepositoryFolder::createFolders(dataFolder_);
}

void Partition::updateEndTime(SqliteWrap::Database& database) const
{
    database.prepare("UPDATE partitions SET endTime = ?, hasData = ? WHERE partition_id = ?;")
        .bindInt64(1, static_cast<std::int64_t>(endTimeNs_.load()))
        .bindBool(2, hasData_)
        .bindInt64(3, id())
        .exec();
}

vexa::Timestamp Partition::endTime() const
{
    return vexa::Timestamp(endTimeNs_, vexa::Timestamp::EPOCH_UNIX);
}

std::shared_ptr<Level> Partition::level1() const
{
    std::lock_guard lock(level1Mutex_);
    return level1_;
}

void Partition::setLevel1(std::shared_ptr<Level> level)
{
    std::lock_guard lock(level1Mutex_);
    level1_ = std::move(level);
}

std::shared_ptr<Level> Partition::findLevel(std::uint8_t binLevel) const
{
    for (std::shared_ptr<Level> level = level1(); level; level = level->nextLevel())
        if (level->binLevel() == binLevel)
            return level;
    return nullptr;
}

bool Partition::adjustTime(TimeseriesDataPoint& point) const
{
    const std::uint64_t end = endTimeNs_;
    // Without data the end time is merely the start time, so there is no earlier point to collide
    // with.
    if (!hasData_ || point.nanoseconds() > end)
        return false;
    // With an end time of 5000 ns, points at 4000 and at 5000 both move to 6000.
    point.timestamp = vexa::Timestamp(end + 1000, vexa::Timestamp::EPOCH_UNIX);
    return true;
}

} // namespace Quennix
