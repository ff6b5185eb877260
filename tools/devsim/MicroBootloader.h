// The microcontroller bootloader of a base station that takes HEX images. It holds the serial port from
// the moment it is entered until the application starts:
//   absent     the application runs; for 1 s after a restart a 0xC1 at 115200 baud enters the bootloader
//   active     answers 0xC1 with the banner and each frame with "K" (taken) or "N" (refused)
//   waiting    the application cannot start (an erased block not written whole, or no jump into the
//              bootloader at 0, or no vector below its rows): a 0xC1 makes it active; a frame is answered "N"
//   off        power lost: silent for the restart time, then waiting (or absent, when the application can start)
// 500 ms after the last frame an active bootloader starts the application when it can, else it waits.
//
// A byte that cannot start a frame (above 0x01, the largest flash's high address byte) is answered "N" alone.
// Frames: erase `A2 A1 A0 01 01 S` (one erase block), row `A2 A1 A0 02 41 D0..D63 S`; S makes the frame sum
// to 0. A frame is taken when its sum holds, its address is aligned, inside flash and below the
// bootloader's rows. Flash starts erased; a row write clears bits, as flash does.
#pragma once

#include "tools/devsim/WirelessFraming.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace devsim
{

class MicroBootloader
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `code`: the Microcontroller word (32 or 33: 64 KB, 64-byte blocks; 34: 128 KB, 128-byte blocks).
    // `powerCutAfter`: once, power is lost right after that many rows were taken.
    MicroBootloader(std::uint16_t code, unsigned restartMs, std::optional<unsigned> powerCutAfter,
                    unsigned refusals);

    // True while the bootloader (or a power cut) holds the port: bytes go here, the application is quiet.
    bool holdsPort(TimePoint now);
    // As holdsPort, without looking at the time (a power cut counts as held).
    bool holding() const { return m_state != State::absent; }
    // The application restarted: the window for 0xC1 opens.
    void restarted(TimePoint now) { m_windowEnd = now + window; }
    // Whether these bytes, at this rate, enter the bootloader through the window.
    bool enters(const std::uint8_t* bytes, std::size_t count, std::optional<std::uint32_t> baud, TimePoint now) const;

    // Bytes while the port is held (or that enter it); the answers. Whole frames taken or refused go to `frames`.
    Bytes receive(const std::uint8_t* bytes, std::size_t count, TimePoint now, std::vector<Bytes>& frames);
    // True once when the application has just started from the written flash.
    bool applicationStarted(TimePoint now);
    std::optional<TimePoint> nextDue() const;
    const Bytes& flash() const { return m_flash; }
    // Some frame has changed the flash since the start.
    bool written() const { return m_touched; }

    static constexpr std::uint8_t wake = 0xC1;
    static constexpr std::chrono::milliseconds window{1000};
    static constexpr std::chrono::milliseconds startDelay{500};

private:
    enum class State
    {
        absent,
        active,
        waiting,
        off,
    };
    // The answer to one whole frame.
    std::uint8_t take(const Bytes& frame);
    bool canStart() const;
    bool jumpAtZero() const;

    std::uint32_t m_flashSize;
    std::uint32_t m_blockBytes;
    std::uint32_t m_bootByte;
    unsigned m_restartMs;
    std::optional<unsigned> m_powerCutAfter;
    unsigned m_refusalsLeft;

    State m_state = State::absent;
    TimePoint m_windowEnd{};
    TimePoint m_offUntil{};
    std::optional<TimePoint> m_startAt;
    Bytes m_frame;
    Bytes m_flash;
    // Blocks erased and not written whole since, by block; each holds the rows written.
    std::map<std::uint32_t, std::set<std::uint32_t>> m_pending;
    bool m_touched = false;
    unsigned m_rowsTaken = 0;
};

} // namespace devsim
