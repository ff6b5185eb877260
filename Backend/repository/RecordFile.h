// A binary recording of one connected device: exactly the bytes received from the device while the
// recording ran and was not paused, in order of arrival, with no header, framing or timestamps, and the
// figures the page shows beside it (bytes written, bytes per second over the last whole second).
//
// States (the device's recordBinary route and its collect-data thread drive them):
//
//   closed --open--> recording --pause--> paused --resume--> recording
//   recording|paused --close--> closed
//   recording --(a write fails)--> failed --open--> recording
//
// "Recording" means open and not failed; the page and the connection's debug mode follow it. The object
// has no lock: its device guards it.
#pragma once

#include "vexa/core/ConnectionDebugData.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Quennix
{

class RecordFile
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The clock measures the write rate; tests pass their own.
    explicit RecordFile(Clock clock = &std::chrono::steady_clock::now);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Closes the current file, then creates or truncates `path` and records into it from its start. The
    // path must name a regular file or nothing; a symbolic link is not followed. False when the file
    // cannot be opened: the reason is in error(), and nothing records.
    bool open(const std::string& path);
    // Ends the recording; the path and the byte count stay for the page.
    void close();
    // Received bytes are dropped while paused.
    void pause();
    void resume();

    // Appends the received blocks (sent ones are skipped). True when a rate window of at least a second
    // ended with this call, or the file failed: the state the page shows has changed.
    bool write(const std::vector<vexa::ConnectionDebugData>& blocks);

    bool recording() const { return fd_ >= 0 && !failed_; }
    bool paused() const { return paused_; }
    // The path last given to open.
    const std::string& path() const { return path_; }
    std::uint64_t fileSize() const { return fileSize_; }
    std::uint32_t writeRate() const { return writeRate_; }
    // Why the last open or write failed.
    const std::string& error() const { return error_; }

private:
    void closeFile();

    Clock clock_;
    int fd_ = -1;
    bool failed_ = false;
    std::string path_;
    std::string error_;
    std::uint64_t fileSize_ = 0;
    std::uint32_t writeRate_ = 0;
    std::chrono::steady_clock::time_point rateWindowStart_{};
    std::uint64_t rateWindowBytes_ = 0;
    bool paused_ = false;
};

} // namespace Quennix
