/*
 * Wraps a POSIX descriptor for reads and writes that carry their own offset, so no call depends on
 * a file position left by an earlier one. Reads and writes loop until the full length is done,
 * since the system may transfer less per call. Errors leave through fail as exceptions. Writes
 * first pass a process-wide limit that tests can set.
 */
#include "Backend/storage/PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <ios>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quennix
{

namespace
{

struct WriteLimit
{
    // Guards bytesLeft, which all open files share.
    std::mutex mutex;
    std::optional<std::uint64_t> bytesLeft;
};

WriteLimit& writeLimit()
{
    static WriteLimit instance;
    return instance;
}

// What of `length` bytes the test seam lets through.
std::size_t writableBytes(std::size_t length)
{
    WriteLimit& limit = writeLimit();
    std::lock_guard lock(limit.mutex);
    if (!limit.bytesLeft)
        return length;
    // With 10 bytes left and 16 asked for, 10 are allowed and the limit drops to 0, so the next
    // non-empty write gets nothing.
    const auto allowed = static_cast<std::size_t>(std::min<std::uint64_t>(*limit.bytesLeft, length));
    *limit.bytesLeft -= allowed;
    return allowed;
}

} // namespace

void PosixFile::limitWritesForTests(std::optional<std::uint64_t> bytes)
{
    std::lock_guard lock(writeLimit().mutex);
    writeLimit().bytesLeft = bytes;
}

// The error number is passed by value, so building the message cannot change the reported error
// even if it alters errno.
void PosixFile::fail(const char* what, const boost::filesystem::path& path, int errorNumber)
{
    const std::error_code code(errorNumber, std::generic_category());
    throw std::ios_base::failure(std::string(what) + " " + path.string() + ": " + code.message(), code);
}

PosixFile::PosixFile(const boost::filesystem::path& path, Mode mode) : path_(path)
{
    const int flags = mode == readOnly ? O_RDONLY : mode == readWrite ? O_RDWR : O_RDWR | O_CREAT;
    // The permissions count only when the call creates the file. O_CLOEXEC keeps the descriptor
    // from leaking into programs started with exec.
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd_ < 0)
        fail("cannot open", path, errno);
}

PosixFile::~PosixFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::uint64_t PosixFile::size() const
{
    struct stat status
    {
    };
    if (::fstat(fd_, &status) != 0)
        fail("cannot read the size of", path_, errno);
    return static_cast<std::uint64_t>(status.st_size);
}

std::size_t PosixFile::readSome(void* out, std::size_t length, std::uint64_t offset) const
{
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < length)
    {
        const ssize_t count = ::pread(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (count < 0)
        {
            // A signal interrupted the call before any byte was transferred, so the same range is
            // tried again.
            if (errno == EINTR)
                continue;
            fail("cannot read", path_, errno);
        }
        // Zero bytes means the end of the file. Without this exit the loop would never finish for
        // a range reaching past it.
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

void PosixFile::read(void* out, std::size_t length, std::uint64_t offset) const
{
    if (readSome(out, length, offset) != length)
    {
        // Reaching the end sets no errno, so the exception carries a generic stream error instead.
        const std::error_code code = std::make_error_code(std::io_errc::stream);
        throw std::ios_base::failure("read past the end of " + path_.string(), code);
    }
}

void PosixFile::write(const void* data, std::size_t length, std::uint64_t offset)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t writable = writableBytes(length);
    std::size_t done = 0;
    while (done < writable)
    {
        const ssize_t count = ::pwrite(fd_, bytes + done, writable - done, static_cast<off_t>(offset + done));
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            fail("cannot write", path_, errno);
        }
        done += static_cast<std::size_t>(count);
    }
    // The bytes that fitted are already in the file when this throws, so a caller must expect a
    // partly written range.
    if (done < length)
        fail("cannot write", path_, ENOSPC);
}

void PosixFile::truncate(std::uint64_t length)
{
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
        fail("cannot truncate", path_, errno);
}

} // namespace Quennix
