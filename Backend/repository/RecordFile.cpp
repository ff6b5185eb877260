/*
 * Writes received bytes straight to a descriptor, with no buffer of its own, and measures the rate
 * as it goes. open resets the state and sets fd_ only once the target has passed its checks; write
 * appends and gives the file up at the first failure. fd_ is -1 whenever no file is open.
 */
#include "Backend/repository/RecordFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quennix
{

namespace
{

// Every byte, or false with errno set.
bool writeAll(int fd, const unsigned char* data, std::size_t length)
{
    // One call may take only part of the data: if 4 of 10 bytes are accepted, the next turn offers
    // the remaining 6.
    while (length > 0)
    {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

RecordFile::RecordFile(Clock clock) : clock_(std::move(clock)) {}

RecordFile::~RecordFile()
{
    closeFile();
}

bool RecordFile::open(const std::string& path)
{
    closeFile();
    path_ = path;
    rateWindowStart_ = clock_();
    paused_ = false;
    fileSize_ = 0;
    failed_ = false;
    error_.clear();

    // Non-blocking so that a FIFO with no reader cannot hang the request; refused below anyway.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
    {
        error_ = std::strerror(errno);
        return false;
    }
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        error_ = "not a regular file";
        ::close(fd);
        return false;
    }
    // Truncated only once it is known to be a regular file.
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0)
    {
        error_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void RecordFile::close()
{
    closeFile();
    writeRate_ = 0;
    rateWindowBytes_ = 0;
}

void RecordFile::pause()
{
    paused_ = true;
    writeRate_ = 0;
    rateWindowBytes_ = 0;
}

void RecordFile::resume()
{
    paused_ = false;
    // The window restarts here so that the paused time does not lower the next rate.
    rateWindowStart_ = clock_();
}

bool RecordFile::write(const std::vector<vexa::ConnectionDebugData>& blocks)
{
    if (!recording() || paused_)
        return false;
    for (const vexa::ConnectionDebugData& block : blocks)
    {
        if (!block.fromRead || block.data.empty())
            continue;
        if (!writeAll(fd_, block.data.data(), block.data.size()))
        {
            // The reason is copied before closeFile, whose close may overwrite errno; failed_ then
            // keeps closeFile from replacing it.
            error_ = std::strerror(errno);
            failed_ = true;
            closeFile();
            return true;
        }
        rateWindowBytes_ += block.data.size();
        fileSize_ += block.data.size();
    }
    const auto now = clock_();
    const double milliseconds = std::chrono::duration<double, std::milli>(now - rateWindowStart_).count();
    if (milliseconds < 1000.0)
        return false;
    // Scaled by the window's real length: 3000 bytes in 1500 ms give 2000 bytes per second.
    writeRate_ = static_cast<std::uint32_t>(static_cast<double>(rateWindowBytes_) / milliseconds * 1000.0);
    rateWindowStart_ = now;
    rateWindowBytes_ = 0;
    return true;
}

void RecordFile::closeFile()
{
    if (fd_ < 0)
        return;
    if (::close(fd_) != 0 && !failed_)
    {
        // A close can report a write the kernel deferred: the file is incomplete.
        error_ = std::strerror(errno);
        failed_ = true;
    }
    // Reset even when close failed: Linux has released the descriptor by then, and closing it
    // again could hit a file opened since.
    fd_ = -1;
}

} // namespace Quennix
