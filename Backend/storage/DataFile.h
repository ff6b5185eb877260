// A level file: a headerless run of fixed-size big-endian records in time order, one file per level of a
// partition's bin pyramid. Records are appended to a memory buffer and reach the disk only through flush
// (the level's writer thread, a history request, stopping the level); block reads serve the history route.
//
// Invariants:
//   1. A file holds whole records; a flush writes from the last whole record, so a tail left by an
//      interrupted write is overwritten. Readers ignore such a tail.
//   2. Flushes, creations and block reads of all level files of the process are serialised by fileMutex.
//   3. A flush that fails ends the process, but only after every other level file's buffer has been written.
//
// Locks (the storage-wide order is written in Stream.h): a file's own lock, then fileMutex.
#pragma once

#include "Backend/Xdr.h"
#include "Backend/storage/DataPoints.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <mutex>

namespace Quennix
{

class DataFile
{
public:
    // Creates the file when missing. A failure shows "exception in DataFile::setFileName - " and the reason,
    // and ends the process.
    DataFile(boost::filesystem::path fileName, std::uint8_t recordSize);
    // Writes what is buffered.
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // Time-series records: the timestamp, the value as f32, f64 or u32, then the validity word (1 valid,
    // 0 invalid) when the point carries a flag. The caller picks the function by format.
    void appendFloatRecord(const TimeseriesDataPoint& point);
    void appendDoubleRecord(const TimeseriesDataPoint& point);
    void appendUint32Record(const TimeseriesDataPoint& point);
    // The timestamp, then each bin count as u32.
    void appendHistogramRecord(const HistogramDataPoint& point);
    // The timestamp, every element row-major as f32 (or f64), then the validity word when flagged.
    void appendMatrixFloatRecord(const MatrixDataPoint& point);
    void appendMatrixDoubleRecord(const MatrixDataPoint& point);

    // Moves the buffer to the end of the file. A failure writes every other level file's buffer, logs,
    // shows "exception in DataFile::flush - " and the reason, and ends the process.
    void flush();

    // Appends to `reply` the records from the one the binary search for `start` ends on, up to (not
    // including) the first record at or after `end`, in the file's layout. The search ends on the record at
    // `start`, or on the last record it examined, which may be the one just before `start`. An empty file
    // gives nothing.
    void readRange(std::uint64_t start, std::uint64_t end, Xdr& reply);

    const boost::filesystem::path& fileName() const { return fileName_; }
    std::uint8_t recordSize() const { return recordSize_; }
    std::size_t bufferedBytes();

    // Serialises every creation, flush and block read of any level file.
    static std::mutex& fileMutex();

private:
    void appendTimestamp(const DataPoint& point);
    void appendValidity(const DataPoint& point);
    // Writes the buffer; throws std::system_error. Needs the lock and fileMutex.
    void writeBuffer();
    [[noreturn]] void failFlush(const std::exception& error);

    boost::filesystem::path fileName_;
    std::uint8_t recordSize_;
    Xdr writeBuffer_;
    // Guards writeBuffer_. Timed, so that the failure path of another file's flush cannot wait for ever.
    std::recursive_timed_mutex lock_;
};

} // namespace Quennix
