/*
 * Inserts the rows of new streams, partitions and levels, and builds the partition and level
 * objects around the new ids. The stream and partition inserts hold the shared lock while they
 * bind and run the statement and then read the new id from the connection. Level rows go through
 * the shared level-row writer instead. An SqliteWrap::Error from a stream or partition insert goes
 * to databaseFailure(), which does not return: it throws StoringStopped or ends the process.
 */
#include "Backend/storage/StorageDatabase.h"

#include "Backend/FatalError.h"
#include "Backend/storage/RecordPartition.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/storage/TimeseriesPartition.h"
#include "Backend/storage/TimeseriesStream.h"

namespace Quennix
{

namespace
{

// A full disk stops storing (StoringStopped); anything else ends the process.
[[noreturn]] void databaseFailure(const char* operation, const std::exception& error)
{
    // Has to come first: it throws when the failure has a cause that stops storing and returns
    // only for the rest, which then end the process.
    StorageFaults::throwIfStoringStops(error);
    exitWithError(std::string("Database Failure in DeviceRepo::") + operation + " : " + error.what());
}

} // namespace

std::int64_t StorageDatabase::newTimeseriesStream(std::int64_t channelId) const
{
    // The last insert id belongs to the connection, so the lock must cover both the insert and the
    // read of the id. Otherwise another thread's insert could come between them and hand this
    // stream a foreign id.
    std::lock_guard lock(*lock_);
    try
    {
        // The stream and its first unit are committed together, so a failure of the second insert
        // leaves no committed stream without a unit.
        SqliteWrap::Transaction transaction = database_->transaction();
        database_->prepare("INSERT INTO streams (stream_id, channel_id, type) VALUES (?, ?, ?);")
            .bindNull(1)
            .bindInt64(2, channelId)
            .bindInt(3, 0)
            .exec();
        // SQLite chose the id because NULL was bound for stream_id. It must be read before the
        // units insert, which can replace the connection's last id.
        const std::int64_t streamId = database_->lastInsertRowId();
        database_->prepare("INSERT INTO units (stream_id, timestamp, type) VALUES (?, ?, ?);")
            .bindInt64(1, streamId)
            .bindInt64(2, 0)
            .bindInt64(3, 2)
            .exec();
        transaction.commit();
        return streamId;
    }
    catch (const SqliteWrap::Error& error)
    {
        // databaseFailure() is noreturn, so no value has to follow the handler. newStreamRow()
        // reports the same operation name, so the text does not tell the two apart.
        databaseFailure("newStream", error);
    }
}

// The stream must not be null: its id goes into the row and its folder into the partition object.
std::shared_ptr<TimeseriesPartition>
StorageDatabase::newTimeseriesPartition(const SampleRate& rate, const vexa::Timestamp& startTime,
                                        const std::shared_ptr<TimeseriesStream>& stream, std::uint16_t format) const
{
    std::lock_guard lock(*lock_);
    std::int64_t partitionId = 0;
    try
    {
        // Nanoseconds since the epoch, signed because SQLite integers are signed 64-bit: one
        // second after the epoch is stored as 1000000000.
        const auto start = static_cast<std::int64_t>(startTime.nanoseconds(startTime.epoch()));
        database_
            ->prepare("INSERT INTO partitions (partition_id, stream_id, rate, ratetype, partitiontype, startTime, "
                      "endTime, format) VALUES (?, ?, ?, ?, ?, ?, ?, ?);")
            .bindNull(1)
            .bindInt64(2, stream->id())
            .bindInt64(3, rate.value())
            .bindInt64(4, rate.rateType())
            .bindInt64(5, rate.partitionType)
            .bindInt64(6, start)
            .bindInt64(7, start)
            .bindInt64(8, format)
            .exec();
        partitionId = database_->lastInsertRowId();
    }
    catch (const SqliteWrap::Error& error)
    {
        databaseFailure("newTimeseriesPartition", error);
    }
    // Built after the try block, so an exception from the constructor reaches the caller and not
    // databaseFailure(). The lock is still held here.
    return std::make_shared<TimeseriesPartition>(partitionId, rate, startTime, false, stream, stream->folder(), *this,
                                                 format);
}

std::shared_ptr<TimeseriesLevel>
StorageDatabase::newTimeseriesLevel(std::uint8_t binLevel, const vexa::Timestamp& startTime,
                                    const std::shared_ptr<TimeseriesPartition>& partition) const
{
    // Level 1 passes this method's name for the failure text of its immediate insert. A level such
    // as 2 gets its id from the queue, so the id can be in use before its row is in the table.
    const std::int64_t levelId = binLevel == 1 ? levelRows_->insert(partition->id(), binLevel, "newTimeseriesLevel")
                                               : levelRows_->queue(partition->id(), binLevel);
    return std::make_shared<TimeseriesLevel>(levelId, binLevel, partition, startTime);
}

std::int64_t StorageDatabase::newStreamRow(std::int64_t channelId, std::uint16_t type) const
{
    // A single insert is atomic by itself, so no transaction is opened as in
    // newTimeseriesStream(). The lock still ties the returned id to this insert.
    std::lock_guard lock(*lock_);
    try
    {
        database_->prepare("INSERT INTO streams (stream_id, channel_id, type) VALUES (?, ?, ?);")
            .bindNull(1)
            .bindInt64(2, channelId)
            .bindInt(3, type)
            .exec();
        return database_->lastInsertRowId();
    }
    catch (const SqliteWrap::Error& error)
    {
        databaseFailure("newStream", error);
    }
}

std::shared_ptr<HistogramPartition>
StorageDatabase::newHistogramPartition(const HistogramSampleRate& rate, const vexa::Timestamp& startTime,
                                       std::int64_t streamId, const boost::filesystem::path& streamFolder) const
{
    std::lock_guard lock(*lock_);
    std::int64_t partitionId = 0;
    try
    {
        const auto start = static_cast<std::int64_t>(startTime.nanoseconds(startTime.epoch()));
        // Unlike the other two partition inserts, this one names no format column and stores the
        // three bin values. The partitiontype is the constant 0, the number of
        // SampleRate::standard, and is not read from the rate.
        database_
            ->prepare("INSERT INTO partitions (partition_id, stream_id, rate, ratetype, partitiontype, startTime, "
                      "endTime, histogramBinsNum, histogramBinsStart, histogramBinsSize) VALUES (?, ?, ?, ?, ?, ?, "
                      "?, ?, ?, ?);")
            .bindNull(1)
            .bindInt64(2, streamId)
            .bindInt64(3, rate.value())
            .bindInt64(4, rate.rateType())
            .bindInt64(5, 0)
            .bindInt64(6, start)
            .bindInt64(7, start)
            .bindInt64(8, rate.numBins)
            .bindDouble(9, rate.binsStart)
            .bindDouble(10, rate.binsSize)
            .exec();
        partitionId = database_->lastInsertRowId();
    }
    catch (const SqliteWrap::Error& error)
    {
        databaseFailure("newHistogramPartition", error);
    }
    return std::make_shared<HistogramPartition>(partitionId, rate, startTime, false, streamFolder, *this);
}

std::shared_ptr<MatrixPartition> StorageDatabase::newMatrixPartition(const MatrixSampleRate& rate,
                                                                     const vexa::Timestamp& startTime,
                                                                     std::int64_t streamId,
                                                                     const boost::filesystem::path& streamFolder,
                                                                     std::uint16_t format) const
{
    std::lock_guard lock(*lock_);
    std::int64_t partitionId = 0;
    try
    {
        const auto start = static_cast<std::int64_t>(startTime.nanoseconds(startTime.epoch()));
        // Bind numbers count the placeholders from 1 in the order of the column list, so a column
        // added in the middle shifts the numbers of all binds after it.
        database_
            ->prepare("INSERT INTO partitions (partition_id, stream_id, rate, ratetype, partitiontype, startTime, "
                      "endTime, format, matrixRows, matrixColumns) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);")
            .bindNull(1)
            .bindInt64(2, streamId)
            .bindInt64(3, rate.value())
            .bindInt64(4, rate.rateType())
            .bindInt64(5, 0)
            .bindInt64(6, start)
            .bindInt64(7, start)
            .bindInt64(8, format)
            .bindInt64(9, rate.rows)
            .bindInt64(10, rate.columns)
            .exec();
        partitionId = database_->lastInsertRowId();
    }
    catch (const SqliteWrap::Error& error)
    {
        databaseFailure("newMatrixPartition", error);
    }
    return std::make_shared<MatrixPartition>(partitionId, rate, startTime, false, streamFolder, *this, format);
}

// Passes the caller's operation name on to the writer and takes no lock here.
std::int64_t StorageDatabase::newLevelRow(std::uint8_t binLevel, std::int64_t partitionId, const char* operation) const
{
    return levelRows_->insert(partitionId, binLevel, operation);
}

} // namespace Quennix
