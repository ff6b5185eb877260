/*
 * Writes whole byte blocks to a descriptor and moves received bytes through the shared receive
 * buffer to the debug and parse functions. For each read, readTarget hands out free buffer space
 * and received later commits what arrived there. The buffer may be cleared between those two
 * calls, so the target carries its start position for comparison.
 */
#include "vexa/core/Communication.h"

#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vexa
{

CommunicationBase::CommunicationBase() : m_receiveBuffer(RECEIVE_BUFFER_SIZE) {}

void drainDescriptor(int descriptor)
{
    if (!::isatty(descriptor))
        return;
    // A signal can interrupt the wait, which is then started again. Any other failure ends it
    // without an error.
    while (::tcdrain(descriptor) != 0 && errno == EINTR)
    {
    }
}

void writeAllToDescriptor(int descriptor, const Bytes& bytes)
{
    size_t written = 0;
    // Assumes a socket first. The first ENOTSOCK switches the rest of this call to write(), and
    // the same bytes are tried again since none were sent.
    bool socket = true;
    while (written < bytes.size())
    {
        const uint8_t* from = bytes.data() + written;
        const size_t left = bytes.size() - written;
        // send() with MSG_NOSIGNAL: a peer that closed must be an error, not SIGPIPE.
        ssize_t count = socket ? ::send(descriptor, from, left, MSG_NOSIGNAL) : ::write(descriptor, from, left);
        if (count < 0 && socket && errno == ENOTSOCK)
        {
            socket = false;
            continue;
        }
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
            {
                // The descriptor is non-blocking and full: wait without a time limit until it is
                // ready. The result of poll is not needed, because the next attempt reports any
                // real error.
                pollfd waitFor{descriptor, POLLOUT, 0};
                ::poll(&waitFor, 1, -1);
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        // A call may accept only part: after 60 of 100 bytes, the next round starts at offset 60
        // with 40 left.
        written += static_cast<size_t>(count);
    }
}

void CommunicationBase::write(const Bytes& bytes)
{
    try
    {
        std::lock_guard<std::mutex> writing(m_writeMutex);
        writeToStream(bytes);
        // Copied under the small mutex and called after its release, so the recorder can replace
        // itself without locking that mutex twice. The write mutex is still held, which keeps
        // records in the order of the writes.
        DebugFunction recorder;
        {
            std::lock_guard<std::mutex> lock(m_debugFunctionMutex);
            recorder = m_debugFunction;
        }
        if (recorder)
            recorder(bytes, false);
    }
    catch (const std::exception& e)
    {
        throw Error_Connection(e.what(), -1);
    }
}

void CommunicationBase::clearBuffer()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_receiveBuffer.reset();
}

void CommunicationBase::setParseFunction(ParseFunction parser)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_parseFunction = std::move(parser);
}

void CommunicationBase::setDebugFunction(DebugFunction recorder)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Both mutexes are needed: received() reads the function under m_mutex alone, write() under
    // this one alone.
    std::lock_guard<std::mutex> functionLock(m_debugFunctionMutex);
    m_debugFunction = std::move(recorder);
}

void CommunicationBase::clearDebugFunction()
{
    setDebugFunction(nullptr);
}

uint32_t CommunicationBase::readPosition()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_receiveBuffer.readPosition();
}

CommunicationBase::ReadTarget CommunicationBase::readTarget()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A parser that never consumes fills the buffer: drop what it left and read on from the start.
    if (m_receiveBuffer.appendPosition() >= m_receiveBuffer.capacity())
        m_receiveBuffer.reset();
    BufferWriter writer = m_receiveBuffer.getBufferWriter();
    return {writer.buffer(), writer.size(), m_receiveBuffer.appendPosition()};
}

void CommunicationBase::received(const ReadTarget& target, uint32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_parseFunction && !m_debugFunction)
        return; // nobody listens: the next read overwrites these bytes

    const uint32_t start = m_receiveBuffer.appendPosition();
    BufferWriter appended = m_receiveBuffer.getBufferWriter();
    // If the target began at 100 and a clear moved the end to 0, a batch of 500 bytes moves from
    // 100..599 to 0..499. The ranges overlap, hence memmove.
    if (start != target.start)
    {
        // The buffer was cleared while this read was pending: its bytes belong at the new end.
        std::memmove(appended.buffer(), target.data, count);
    }
    appended.commit(count);
    // Recorded before the parser runs, since the parser may consume or clear these bytes.
    if (m_debugFunction)
    {
        DebugFunction recorder = m_debugFunction;
        recorder(m_receiveBuffer.bytesAt(start, count), true);
    }
    if (m_parseFunction)
    {
        // A copy, so a parser may replace itself while it runs.
        ParseFunction parser = m_parseFunction;
        parser(m_receiveBuffer);
    }
}

} // namespace vexa
