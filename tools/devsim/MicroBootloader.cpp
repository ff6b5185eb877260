/*
 * Plays a microcontroller's serial bootloader over an in-memory flash array. A wake byte makes it
 * active; receive then gathers bytes into frames, and take checks each whole frame and applies it
 * to the flash, answering one byte. When frames stop coming for startDelay, applicationStarted
 * either hands over to the application or, if the flash cannot run, leaves the bootloader waiting
 * for another wake. Time moves only through the calls that are given it: holdsPort or
 * applicationStarted must run after a power cut to leave the off state, in which receive ignores
 * its input.
 */
#include "tools/devsim/MicroBootloader.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

namespace devsim
{

namespace
{

constexpr std::uint8_t acknowledge = 'K';
constexpr std::uint8_t refuse = 'N';
constexpr std::uint8_t eraseCommand = 0x01;
constexpr std::uint8_t rowCommand = 0x02;
// Three address bytes, command, count and checksum; a row frame has 64 data bytes more, which
// makes 70.
constexpr std::size_t eraseFrameBytes = 6;
constexpr std::size_t rowFrameBytes = 70;
constexpr std::uint32_t rowBytes = 64;
constexpr std::uint32_t bootRows = 4;
constexpr std::uint32_t bootloaderBaud = 115200;
constexpr char banner[] = "M01K";
// The larger flash ends at 0x1FFFF, so no address has a higher top byte. On the smaller part a
// 0x01 passes this test and is refused by the range check in take.
constexpr std::uint8_t highestAddressByte = 0x01;

} // namespace

// powerCutAfter counts acknowledged rows, and refusals is how many otherwise valid frames are
// turned down first.
MicroBootloader::MicroBootloader(std::uint16_t code, unsigned restartMs, std::optional<unsigned> powerCutAfter,
                                 unsigned refusals)
    : m_restartMs(restartMs), m_powerCutAfter(powerCutAfter), m_refusalsLeft(refusals)
{
    switch (code)
    {
    case 32:
    case 33:
        m_flashSize = 0x10000;
        m_blockBytes = rowBytes;
        break;
    case 34:
        m_flashSize = 0x20000;
        // This part erases two rows at once, so an erase address must be a multiple of 128 and
        // both rows must be written again.
        m_blockBytes = 2 * rowBytes;
        break;
    default:
        throw std::invalid_argument("no microcontroller " + std::to_string(code) + ": word 120 must be 32, 33 or 34");
    }
    // The bootloader's own rows are the top 256 bytes: 0x10000 - 0x100 = 0xFF00 on the smaller
    // part. Frames may not reach past this.
    m_bootByte = m_flashSize - rowBytes * bootRows;
    m_flash.assign(m_flashSize, 0xFF);
}

// Also ends a power cut whose time is over. It returns true while off too, so the application does
// not get the port without power.
bool MicroBootloader::holdsPort(TimePoint now)
{
    if (m_state == State::off && now >= m_offUntil)
    {
        m_state = canStart() ? State::absent : State::waiting;
        // Counted from the end of the outage and not from now, so a late call does not lengthen
        // the window.
        m_windowEnd = m_offUntil + window;
    }
    return m_state != State::absent;
}

// Only asks; the state changes when the same bytes are passed to receive. A link without a baud
// rate passes the rate test.
bool MicroBootloader::enters(const std::uint8_t* bytes, std::size_t count, std::optional<std::uint32_t> baud,
                             TimePoint now) const
{
    return m_state == State::absent && now < m_windowEnd && count > 0 && bytes[0] == wake &&
           (!baud || *baud == bootloaderBaud);
}

// Returns the reply bytes and appends to frames each frame completed or broken off, refused ones
// included. A partial frame is kept in m_frame for the next call.
Bytes MicroBootloader::receive(const std::uint8_t* bytes, std::size_t count, TimePoint now, std::vector<Bytes>& frames)
{
    Bytes out;
    if (m_state == State::off)
        return out;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint8_t byte = bytes[i];
        // Waiting, it listens for the wake above all; active, a wake only between frames (data may hold 0xC1).
        if (byte == wake && (m_frame.empty() || m_state == State::waiting))
        {
            m_frame.clear();
            m_state = State::active;
            // The -1 leaves out the string's terminating zero.
            out.insert(out.end(), banner, banner + sizeof banner - 1);
            continue;
        }
        // A frame starts with the high byte of a flash address (the largest part's); anything else is
        // refused at once.
        if (m_frame.empty() && byte > highestAddressByte)
        {
            out.push_back(refuse);
            continue;
        }
        m_frame.push_back(byte);
        // A command or count byte no frame has: refused at once, so the next byte starts afresh.
        const bool badCommand = m_frame.size() >= 4 && m_frame[3] != eraseCommand && m_frame[3] != rowCommand;
        // The count equals the bytes that follow it: 0x01 for the checksum alone, 0x41 = 65 for 64
        // data bytes and the checksum.
        const bool badCount = m_frame.size() >= 5 && m_frame[4] != (m_frame[3] == eraseCommand ? 0x01 : 0x41);
        if (badCommand || badCount)
        {
            frames.push_back(std::exchange(m_frame, {}));
            out.push_back(refuse);
            continue;
        }
        // Until the fourth byte arrives the command is unknown; the shorter length serves, as
        // three bytes are below both.
        const std::size_t whole = m_frame.size() >= 4 && m_frame[3] == rowCommand ? rowFrameBytes : eraseFrameBytes;
        if (m_frame.size() < whole)
            continue;
        const Bytes frame = std::exchange(m_frame, {});
        frames.push_back(frame);
        // A waiting bootloader refuses even a well-formed frame until it is woken.
        if (m_state != State::active)
        {
            out.push_back(refuse);
            continue;
        }
        out.push_back(take(frame));
        // Each whole frame, refused or not, restarts the wait for the application.
        m_startAt = now + startDelay;
        // With 3, power fails right after the third acknowledged row; with 0, at an erase
        // acknowledged before any row. The reply still goes out, the rest of the input is lost,
        // and the flash keeps its contents.
        if (m_powerCutAfter && m_rowsTaken == *m_powerCutAfter && out.back() == acknowledge)
        {
            m_powerCutAfter.reset();
            m_state = State::off;
            m_offUntil = now + std::chrono::milliseconds(m_restartMs);
            m_startAt.reset();
            break;
        }
    }
    return out;
}

// Checks come first, so a refused frame leaves the flash and the bookkeeping as they were.
std::uint8_t MicroBootloader::take(const Bytes& frame)
{
    // All bytes with the checksum must add up to 0 modulo 256: an erase at 0x000400 sums
    // 00+04+00+01+01 = 06, so its checksum is 0xFA.
    const std::uint8_t sum = std::accumulate(frame.begin(), frame.end(), std::uint8_t{0},
                                             [](std::uint8_t a, std::uint8_t b) { return std::uint8_t(a + b); });
    const std::uint32_t address = (std::uint32_t{frame[0]} << 16) | (std::uint32_t{frame[1]} << 8) | frame[2];
    const bool erase = frame[3] == eraseCommand;
    const std::uint32_t span = erase ? m_blockBytes : rowBytes;
    if (sum != 0 || address % span != 0 || address + span > m_bootByte)
        return refuse;
    // Comes after the checks, so a malformed frame does not use up one of the planned refusals.
    if (m_refusalsLeft > 0)
    {
        --m_refusalsLeft;
        return refuse;
    }
    m_touched = true;
    const std::uint32_t block = address / m_blockBytes;
    if (erase)
    {
        std::fill_n(m_flash.begin() + address, m_blockBytes, 0xFF);
        // Creates the entry if there is none: from here the block counts as incomplete, and
        // canStart fails until its rows are written.
        m_pending[block].clear();
        return acknowledge;
    }
    for (std::uint32_t i = 0; i < rowBytes; ++i)
        m_flash[address + i] &= frame[5 + i];
    ++m_rowsTaken;
    if (const auto pending = m_pending.find(block); pending != m_pending.end())
    {
        pending->second.insert(address);
        // A block of 128 bytes is complete after 128 / 64 = 2 rows, one of 64 bytes after a single
        // row.
        if (pending->second.size() == m_blockBytes / rowBytes)
            m_pending.erase(pending);
    }
    return acknowledge;
}

// The jump must lead to the bootloader, with its target counted in 16-bit words: 0xFF00 / 2 =
// 0x7F80 is stored as 80 EF 7F F0.
bool MicroBootloader::jumpAtZero() const
{
    const std::uint32_t word = m_bootByte / 2;
    return m_flash[0] == (word & 0xFF) && m_flash[1] == 0xEF && m_flash[2] == ((word >> 8) & 0xFF) &&
           m_flash[3] == 0xF0 + ((word >> 16) & 0x0F);
}

// A flash never touched counts as holding a working application although the array is all 0xFF.
// After a change, no erased block may be incomplete and both vectors must be there.
bool MicroBootloader::canStart() const
{
    // The application's own reset vector sits just below the bootloader's rows.
    const bool vectorThere = std::any_of(m_flash.begin() + m_bootByte - 4, m_flash.begin() + m_bootByte,
                                         [](std::uint8_t byte) { return byte != 0xFF; });
    return m_pending.empty() && (!m_touched || (jumpAtZero() && vectorThere));
}

// True once per start, at the change from active to absent. On a flash that cannot run it goes to
// waiting instead.
bool MicroBootloader::applicationStarted(TimePoint now)
{
    holdsPort(now);
    if (m_state != State::active || !m_startAt || now < *m_startAt)
        return false;
    m_startAt.reset();
    // Drops a partial frame, so its bytes do not join the next session's first frame.
    m_frame.clear();
    if (!canStart())
    {
        m_state = State::waiting;
        return false;
    }
    m_state = State::absent;
    return true;
}

// The moment at which holdsPort or applicationStarted next has something to do; waiting and absent
// have none.
std::optional<MicroBootloader::TimePoint> MicroBootloader::nextDue() const
{
    if (m_state == State::off)
        return m_offUntil;
    return m_state == State::active ? m_startAt : std::nullopt;
}

} // namespace devsim
