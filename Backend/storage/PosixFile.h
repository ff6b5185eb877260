// An open file read and written at explicit offsets, for the level files. Every failure, a short read
// included, throws std::ios_base::failure naming the file and the reason.
#pragma once

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Quennix
{

class PosixFile
{
public:
    enum Mode
    {
        readOnly,
        readWrite,       // the file must exist
        readWriteCreate, // created empty when missing
    };

    PosixFile(const boost::filesystem::path& path, Mode mode);
    ~PosixFile();
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    std::uint64_t size() const;
    // Exactly `length` bytes at `offset`.
    void read(void* out, std::size_t length, std::uint64_t offset) const;
    // Up to `length` bytes at `offset`; fewer only at the end of the file.
    std::size_t readSome(void* out, std::size_t length, std::uint64_t offset) const;
    void write(const void* data, std::size_t length, std::uint64_t offset);
    void truncate(std::uint64_t length);

    const boost::filesystem::path& path() const { return path_; }

    // Throws std::ios_base::failure with "<what> <path>: " and the text of errno.
    [[noreturn]] static void fail(const char* what, const boost::filesystem::path& path, int errorNumber);

    // Test seam, a disk that fills up: from now on all writes together may add at most `bytes` bytes; a write
    // that needs more writes what still fits, then fails with ENOSPC. nullopt lifts the limit (the default).
    static void limitWritesForTests(std::optional<std::uint64_t> bytes);

private:
    boost::filesystem::path path_;
    int fd_ = -1;
};

} // namespace Quennix
