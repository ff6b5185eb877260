/*
 * Writes text through a raw descriptor and replaces a file by renaming a finished temporary over
 * it.
 */
#include "Backend/FileWrite.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace Quennix
{

bool writeAll(int descriptor, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size())
    {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        // A signal interrupted the call before it wrote anything, so the same part is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
        {
            // A zero count sets no errno, and the caller builds its message from errno.
            errno = EIO;
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return ::fsync(descriptor) == 0;
}

void replaceFile(const boost::filesystem::path& target, const std::string& text)
{
    // mkstemp replaces the X's to make a unique name; staying in the target's folder keeps the
    // rename within one file system.
    std::string temporary = target.string() + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        throw std::runtime_error("Invalid file name: " + target.string());
    const bool complete = writeAll(descriptor, text);
    // Saved before close, which may change errno.
    const int writeError = errno;
    ::close(descriptor);
    if (!complete || ::rename(temporary.c_str(), target.c_str()) != 0)
    {
        const std::string reason = std::strerror(complete ? errno : writeError);
        ::unlink(temporary.c_str());
        throw std::runtime_error("Cannot write " + target.string() + ": " + reason);
    }
}

} // namespace Quennix
