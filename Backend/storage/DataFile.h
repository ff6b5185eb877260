// A level file: a headerless run of fixed-size big-endian records in time order, one file per level of a
// partition's bin pyramid. Records are appended to a memory buffer and reach the disk only through flush
// (the level's writer thread, a history request, stopping the level); block reads serve the history route.
//
// Invariants:
//   1. A file holds whole records; a flush writes from the last whole record, so a tail left by an
//      interrupted write is overwritten. Readers ignore such a tail.
//   2. Flushes, creations and block reads of all level files of the process are serialised by fileMutex.
//   3. A flush that fails because the disk is full leaves the file as it was before the flush, keeps the
//      records in the buffer for a later flush and stops storing (StorageFaults.h). Any other failure ends
//      the process, after the page has been told and every other level file's buffer has been written.
//   4. At most about flushThreshold bytes wait in memory: an append that reaches it flushes at once, so a
//      fast stream neither grows its buffer without bound nor pays for reallocating it. Once storing has
//      stopped, the few points already on their way are only buffered.
//
// Locks (the storage-wide order is written in Stream.h): a file's own lock, then fileMutex. A background
// writer takes fileMutex first, and then the file's lock only by trying.
#pragma once

#include "Backend/Xdr.h"
#include "Backend/storage/DamagedRecords.h"
#include "Backend/storage/DataPoints.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Quennix
{

class DataFile
{
public:
    using Lock = std::timed_mutex;

    // Creates the file when missing. A full disk stops storing (the first flush with room creates it); any
    // other failure shows "exception in DataFile::setFileName - " and the reason, and ends the process.
    DataFile(boost::filesystem::path fileName, std::uint32_t recordSize);
    // Writes what is buffered.
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // Time-series records: the timestamp, the value as f32, f64 or u32, then the validity word (1 valid,
    // 0 invalid) when the point carries a flag. The caller picks the function by format.
    void appendFloatRecord(const TimeseriesDataPoint& point);
    void appendDoubleRecord(const TimeseriesDataPoint& point);
    void appendUint32Record(const TimeseriesDataPoint& point);
    // The same, for a caller that holds lock() already (a level appends inside its own lock).
    void appendFloatRecord(const TimeseriesDataPoint& point, const std::unique_lock<Lock>& held);
    void appendDoubleRecord(const TimeseriesDataPoint& point, const std::unique_lock<Lock>& held);
    void appendUint32Record(const TimeseriesDataPoint& point, const std::unique_lock<Lock>& held);
    // The timestamp, then each bin count as u32.
    void appendHistogramRecord(const HistogramDataPoint& point);
    void appendHistogramRecord(const HistogramDataPoint& point, const std::unique_lock<Lock>& held);
    // The timestamp, every element row-major as f32 (or f64), then the validity word when flagged. Elements
    // are converted by their own type, so a double matrix in a float record keeps its values.
    void appendMatrixFloatRecord(const MatrixDataPoint& point);
    void appendMatrixDoubleRecord(const MatrixDataPoint& point);
    void appendMatrixFloatRecord(const MatrixDataPoint& point, const std::unique_lock<Lock>& held);
    void appendMatrixDoubleRecord(const MatrixDataPoint& point, const std::unique_lock<Lock>& held);

    // Moves the buffer to the end of the file. A full disk keeps the buffer and stops storing. Any other
    // failure logs, tells the page, writes every other level file's buffer, shows "exception in
    // DataFile::flush - " and the reason, and ends the process.
    void flush();
    void flush(const std::unique_lock<Lock>& held);
    // The same for a background writer: it waits for fileMutex with `held` released, so appends to this file go
    // on while other files are written, and takes the file's lock back only once it may write at once. `held`
    // is held again when it returns.
    void flushInBackground(std::unique_lock<Lock>& held);

    // Appends to `reply` the records from the one the binary search for `start` ends on, up to (not
    // including) the first record at or after `end`, in the file's layout. The search ends on the record at
    // `start`, or on the last record it examined, which may be the one just before `start`. An empty file
    // gives nothing. Records whose times do not fit `span` and their neighbours are damaged
    // (DamagedRecords.h): they are left out, and reported.
    void readRange(std::uint64_t start, std::uint64_t end, Xdr& reply, const TimeSpan& span = {});

    // Guards the buffer. A level holds it around its own state too, so a point costs one lock, not two.
    Lock& lock() const { return lock_; }

    const boost::filesystem::path& fileName() const { return fileName_; }
    std::uint32_t recordSize() const { return recordSize_; }
    std::size_t bufferedBytes();

    static constexpr std::size_t flushThreshold = 1 << 20;

    // Serialises every creation, flush and block read of any level file.
    static std::mutex& fileMutex();

private:
    // Needs lock_.
    void appendTimeseriesRecord(const TimeseriesDataPoint& point, std::uint64_t valueBits, int valueBytes);
    void appendMatrixRecord(const MatrixDataPoint& point, int elementBytes);
    // Needs lock_.
    void flushHeld();
    // Needs lock_: flushes once the buffer holds flushThreshold bytes, unless storing has stopped.
    void flushAtThreshold();
    // Writes the buffer; throws std::system_error, having cut the file back to its whole records. Needs the
    // lock and fileMutex.
    void writeBuffer();
    [[noreturn]] void failFlush(const std::exception& error);
    // readRange under fileMutex; returns the damaged records it met.
    std::uint64_t readRangeHeld(std::uint64_t start, std::uint64_t end, Xdr& reply, const TimeSpan& span);
    // The failure path's last writes: every other file's buffer.
    void writeOtherFiles();

    // The records appended since the last flush. Records are written straight into it, without a call per
    // byte or per record.
    class Buffer
    {
    public:
        unsigned char* extend(std::size_t count)
        {
            if (size_ + count > capacity_)
                grow(size_ + count);
            unsigned char* at = bytes_.get() + size_;
            size_ += count;
            return at;
        }
        const unsigned char* data() const { return bytes_.get(); }
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        void clear() { size_ = 0; }

    private:
        void grow(std::size_t needed);

        std::unique_ptr<unsigned char[]> bytes_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };

    boost::filesystem::path fileName_;
    std::uint32_t recordSize_;
    Buffer writeBuffer_;
    // Timed, so that the failure path of another file's flush cannot wait for ever.
    mutable Lock lock_;

    // The times of records that block reads looked at in the first steps of their searches, which most
    // searches over the same file share: by record index, under fileMutex.
    static constexpr int cachedProbeDepth = 12;
    static constexpr std::size_t maxCachedProbes = 8192;
    std::unordered_map<std::int64_t, std::uint64_t> probes_;
    std::int64_t probedCount_ = 0;
};

} // namespace Quennix
