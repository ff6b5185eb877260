/*
 * Runs the serial port to the receiver and the exchanges over it. send writes one frame;
 * readAvailable moves bytes from the port into m_reader, from which receive and collectReplies
 * take whole frames. poll and sendWithAck combine send and receive and repeat the request, while
 * sendSectorErase and writePacket only send and leave the reply to collectReplies. open comes
 * first: a negative m_fd marks the closed state, in which send and receive give up at once.
 */
#include "vexa/firmware/ReceiverLink.h"

#include "vexa/core/Log.h"
#include "vexa/firmware/ReceiverImage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace ReceiverMessage;

constexpr auto baudSettleTime = std::chrono::milliseconds(200);
constexpr uint32_t verifyTimeoutMs = 3000;
constexpr uint32_t fisTimeoutMs = 1000;
constexpr int attempts = 3;

// Lowest byte first: 0x00801200 is appended as 00 12 80 00.
void putLe32(vexa::Bytes& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// The B constants are codes that need not equal the rates, hence the table. A rate that is not
// listed gives no value, and setBaudRate then fails.
std::optional<speed_t> speedOf(uint32_t baudRate)
{
    static const std::array<std::pair<uint32_t, speed_t>, 9> speeds{{{9600, B9600},
                                                                     {19200, B19200},
                                                                     {38400, B38400},
                                                                     {57600, B57600},
                                                                     {115200, B115200},
                                                                     {230400, B230400},
                                                                     {460800, B460800},
                                                                     {921600, B921600},
                                                                     {4800, B4800}}};
    for (const auto& [rate, speed] : speeds)
        if (rate == baudRate)
            return speed;
    return std::nullopt;
}

// Does not go below 0, because poll(2) takes a negative time-out as waiting without end. A rest of
// less than a millisecond is cut to 0 and counts as expired.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

bool ReceiverLink::open(const std::string& path, uint32_t baudRate)
{
    close();
    // O_NOCTTY keeps the port from becoming the controlling terminal, O_NONBLOCK makes reads and
    // writes return at once so that waiting is left to poll(2), and O_CLOEXEC keeps the descriptor
    // out of programs started later.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
    {
        vexa::log::error("Could not open communications port.");
        return false;
    }
    // Exclusive: nothing else may open the receiver's port while the loader runs. A failing queue, line or
    // modem-line setting does not stop the opening (a pseudo-terminal has no modem lines).
    ::ioctl(m_fd, TIOCEXCL);
    termios settings{};
    if (::tcgetattr(m_fd, &settings) == 0)
    {
        ::cfmakeraw(&settings);
        settings.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
        // CLOCAL makes the port ignore the modem status lines; CREAD enables reception.
        settings.c_cflag |= CLOCAL | CREAD | CS8;
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ::tcsetattr(m_fd, TCSANOW, &settings);
    }
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(m_fd, TIOCMBIS, &lines);
    drain();
    return setBaudRate(baudRate);
}

void ReceiverLink::close()
{
    // Makes close a no-op on a closed link, which open and the destructor rely on.
    if (m_fd < 0)
        return;
    drain();
    // The node's connection opens the port again next.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

void ReceiverLink::drain()
{
    ::tcflush(m_fd, TCIFLUSH);
    uint8_t scratch[256];
    // A full buffer means more may be waiting. A short read or an error, such as EAGAIN on an
    // empty port, ends the loop.
    while (::read(m_fd, scratch, sizeof scratch) == static_cast<ssize_t>(sizeof scratch))
    {
    }
    // Bytes already taken from the port have to go too, or an old frame could pass for the answer
    // to a new request.
    m_reader.clear();
}

bool ReceiverLink::setBaudRate(uint32_t baudRate)
{
    termios settings{};
    const std::optional<speed_t> speed = speedOf(baudRate);
    // The tests run in order, so a closed port or an unlisted rate is caught before the port is
    // touched. Starting from the present settings keeps the raw mode that open has set; only the
    // speed changes.
    if (m_fd < 0 || !speed || ::tcgetattr(m_fd, &settings) != 0 || ::cfsetspeed(&settings, *speed) != 0 ||
        ::tcsetattr(m_fd, TCSANOW, &settings) != 0)
    {
        vexa::log::error("Could not configure communications port.");
        return false;
    }
    m_clock.sleep(baudSettleTime);
    return true;
}

bool ReceiverLink::send(uint8_t messageClass, uint8_t id, const vexa::Bytes& payload)
{
    if (m_fd < 0)
        return false;
    const vexa::Bytes frame = buildReceiverFrame(messageClass, id, payload);
    std::size_t written = 0;
    // The two seconds cover the whole frame, not each write. When send returns false, part of the
    // frame may already have gone out.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (written < frame.size())
    {
        const ssize_t count = ::write(m_fd, frame.data() + written, frame.size() - written);
        if (count > 0)
        {
            written += static_cast<std::size_t>(count);
            continue;
        }
        // A full output queue (EAGAIN) or an interrupted call is no failure: the loop waits until
        // the port takes bytes again and goes on from `written`.
        if (count < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd writable{m_fd, POLLOUT, 0};
        if (remainingMs(deadline) == 0 || ::poll(&writable, 1, remainingMs(deadline)) < 0)
            return false;
    }
    return true;
}

void ReceiverLink::readAvailable(int timeoutMs)
{
    pollfd readable{m_fd, POLLIN, 0};
    if (::poll(&readable, 1, timeoutMs) <= 0)
        return;
    // Stops when the reader is full or the port has nothing more; what did not fit stays in the
    // port for the next call.
    while (m_reader.spaceLeft() > 0)
    {
        const ssize_t count = ::read(m_fd, m_reader.space(), m_reader.spaceLeft());
        if (count <= 0)
            break;
        m_reader.commit(static_cast<std::size_t>(count));
    }
}

std::optional<ReceiverFrame> ReceiverLink::receive(uint32_t timeoutMs, int messageClass, int id)
{
    if (m_fd < 0)
        return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Collects waiting bytes without blocking, so that a time-out of 0 sees them as well.
    readAvailable(0);
    for (;;)
    {
        // Buffered frames are looked at before the deadline is, so one that has already been read
        // is not lost to a time-out. Frames that miss the filters are dropped for good.
        while (std::optional<ReceiverFrame> frame = m_reader.next())
            if ((messageClass < 0 || frame->messageClass == messageClass) && (id < 0 || frame->id == id))
                return frame;
        const int left = remainingMs(deadline);
        if (left == 0)
            return std::nullopt;
        readAvailable(left);
    }
}

std::optional<ReceiverFrame> ReceiverLink::poll(uint8_t messageClass, uint8_t id, const vexa::Bytes& payload,
                                                uint32_t timeoutMs)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        // A failed send uses up an attempt too. With the 3000 ms of verifyFlash, a silent receiver
        // costs about 9 seconds plus the sending.
        if (send(messageClass, id, payload))
            if (std::optional<ReceiverFrame> answer = receive(timeoutMs, messageClass, id))
                return answer;
    }
    return std::nullopt;
}

int ReceiverLink::sendWithAck(uint8_t messageClass, uint8_t id, const vexa::Bytes& payload, uint32_t timeoutMs)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (!send(messageClass, id, payload))
            continue;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const std::optional<ReceiverFrame> ack =
                receive(static_cast<uint32_t>(remainingMs(deadline)), ackClass, -1);
            if (!ack)
                break;
            // The first two payload bytes name the message that is acknowledged. An
            // acknowledgement of another message is skipped and the wait goes on under the same
            // deadline. A refusal returns at once; only silence or a failed send leads to another
            // attempt.
            if (ack->payload.size() >= 2 && ack->payload[0] == messageClass && ack->payload[1] == id &&
                (ack->id == ackAck || ack->id == ackNak))
                return ack->id == ackAck ? 1 : 0;
        }
    }
    return -1;
}

bool ReceiverLink::collectReplies(ReceiverPacketState& state, uint32_t timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        // The caller must clear state.replied beforehand: if it were still true, this would return
        // true after one pass without waiting. When several replies are buffered, the status of
        // the last one stands.
        while (std::optional<ReceiverFrame> frame = receive(0, loaderClass, -1))
            if (frame->payload.size() == 5 && (frame->id == sectorErase || frame->id == flashWrite))
            {
                state.status = frame->payload.back();
                state.replied = true;
            }
        const int left = remainingMs(deadline);
        if (state.replied || left == 0)
            return state.replied;
        readAvailable(left);
    }
}

bool ReceiverLink::writePacket(const ReceiverPacketState& state, uint32_t index)
{
    // For a 1300-byte image, index 2 gives offset 1024 and a last packet of 276 bytes, and index 3
    // gives 1536, past the end, so nothing is sent. The payload is the flash address, the length
    // and then the data.
    const std::size_t offset = static_cast<std::size_t>(index % (1u << 24)) * ReceiverPacketState::packetSize;
    if (offset >= state.image.size())
        return false;
    const std::size_t length = std::min<std::size_t>(ReceiverPacketState::packetSize, state.image.size() - offset);
    vexa::Bytes payload;
    payload.reserve(8 + length);
    putLe32(payload, static_cast<uint32_t>(state.flashStart + offset));
    putLe32(payload, static_cast<uint32_t>(length));
    payload.insert(payload.end(), state.image.begin() + static_cast<std::ptrdiff_t>(offset),
                   state.image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    return send(loaderClass, flashWrite, payload);
}

bool ReceiverLink::sendSectorErase(uint32_t address)
{
    vexa::Bytes payload;
    putLe32(payload, address);
    return send(loaderClass, sectorErase, payload);
}

bool ReceiverLink::verifyFlash(const vexa::Bytes& image, uint32_t flashAddress)
{
    // Sums from the first byte of the image, unlike checkReceiverImage, which starts behind the
    // magic.
    const ImageWordChecksum sums = imageWordChecksum(image.data(), image.size() / 4);
    vexa::Bytes payload{0x01, 0x01};
    putLe32(payload, flashAddress);
    putLe32(payload, static_cast<uint32_t>(image.size()));
    putLe32(payload, sums.sum);
    putLe32(payload, sums.total);
    const std::optional<ReceiverFrame> answer = poll(loaderClass, flashVerify, payload, verifyTimeoutMs);
    if (!answer)
    {
        vexa::log::error("Polling verify message failed");
        return false;
    }
    // An answer alone is no success: the last of its five bytes must be non-zero.
    return answer->payload.size() == 5 && answer->payload.back() != 0;
}

int ReceiverLink::readFis(vexa::Bytes& fis)
{
    // The message id needs its qualifier here because the parameter `fis` hides it.
    const std::optional<ReceiverFrame> answer = poll(loaderClass, ReceiverMessage::fis, {}, fisTimeoutMs);
    if (!answer)
    {
        vexa::log::error("FIS read timed out");
        return 7;
    }
    if (answer->payload.size() != fisLength && answer->payload.size() != 68)
    {
        vexa::log::error("Received unexpected answer.");
        return 7;
    }
    // A 68-byte answer is padded with four zero bytes to the full 72. `fis` is not touched before
    // this point, so a failure leaves the caller's buffer as it was.
    fis.assign(fisLength, 0);
    std::copy(answer->payload.begin(), answer->payload.end(), fis.begin());
    // An older layout leaves bytes 32 to 35 empty; the loader then wants layout 3.
    if (std::all_of(fis.begin() + 32, fis.begin() + 36, [](uint8_t b) { return b == 0; }))
    {
        fis[4] = 3;
        fis[5] = 0;
    }
    return 0;
}
