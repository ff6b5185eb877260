// Test helpers for the receiver link: a pseudo-terminal whose far side the test plays as the receiver,
// receiver images built to the image format, and an upgrade clock whose sleeps pass at once.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/firmware/ReceiverFrame.h"
#include "vexa/firmware/ReceiverImage.h"
#include "vexa/firmware/UpgradeClock.h"

#include <boost/thread/thread.hpp>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rxtest
{

// Sleeps pass at once and are added up; still interruption points.
class InstantClock : public UpgradeClock
{
public:
    TimePoint now() override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void sleep(std::chrono::milliseconds duration) override
    {
        boost::this_thread::interruption_point();
        std::lock_guard lock(m_mutex);
        m_now += duration;
        m_slept.push_back(duration);
    }
    std::vector<std::chrono::milliseconds> slept()
    {
        std::lock_guard lock(m_mutex);
        return m_slept;
    }

private:
    std::mutex m_mutex;
    TimePoint m_now{};
    std::vector<std::chrono::milliseconds> m_slept;
};

struct PseudoTerminal
{
    int master = -1;
    std::string path;

    PseudoTerminal()
    {
        char name[256];
        int device = -1;
        if (openpty(&master, &device, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        path = name;
        termios settings{};
        tcgetattr(master, &settings);
        cfmakeraw(&settings);
        tcsetattr(master, TCSANOW, &settings);
        // The link under test opens the path itself.
        close(device);
    }
    ~PseudoTerminal() { close(master); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    void send(const vexa::Bytes& bytes) const
    {
        if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("pty write failed");
    }
    // The next whole frame the link sent, within the limit.
    std::optional<ReceiverFrame> nextFrame(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            if (std::optional<ReceiverFrame> frame = reader.next())
                return frame;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{master, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            const ssize_t got = ::read(master, reader.space(), reader.spaceLeft());
            if (got > 0)
                reader.commit(static_cast<std::size_t>(got));
        }
    }

    ReceiverFrameReader reader;
};

inline void putLe32(vexa::Bytes& bytes, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// An image of `magic` whose checksummed part is `checkedLength` bytes (a multiple of 4), padded to
// `fileSize`; addresses from 0x800000.
inline vexa::Bytes receiverImage(const char* magic = "UBX8", std::size_t checkedLength = 64, std::size_t fileSize = 0)
{
    const std::size_t size = std::max(fileSize, checkedLength + 8);
    vexa::Bytes image(size, 0);
    std::memcpy(image.data(), magic, 4);
    for (std::size_t i = 28; i < checkedLength; ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    const uint32_t start = 0x800000;
    putLe32(image, 12, start);
    putLe32(image, 16, start + 8);
    putLe32(image, 20, static_cast<uint32_t>(start + checkedLength) | 1u);
    putLe32(image, 24, start + 28);
    const char version[] = "ROM CORE 3.01";
    std::memcpy(image.data() + 28, version, std::min<std::size_t>(sizeof version, checkedLength - 28));
    const ImageWordChecksum sums = imageWordChecksum(image.data() + 4, (checkedLength - 4) / 4);
    putLe32(image, checkedLength, sums.sum);
    putLe32(image, checkedLength + 4, sums.total);
    return image;
}

// Appends a footer whose marker starts `markerBack` bytes before the end.
inline void addFooter(vexa::Bytes& image, const std::vector<uint32_t>& sizes, uint32_t configSize,
                      std::size_t markerBack = 4)
{
    vexa::Bytes footer(24 + 4 * sizes.size(), 0); // unused word, CRC, sizes, count, config, zero, marker
    std::size_t at = 8;
    for (uint32_t size : sizes)
    {
        putLe32(footer, at, size);
        at += 4;
    }
    putLe32(footer, at, static_cast<uint32_t>(sizes.size()));
    putLe32(footer, at + 4, configSize);
    putLe32(footer, at + 8, 0);
    std::memcpy(footer.data() + at + 12, "UBFL", 4);
    putLe32(footer, 4, receiverFooterCrc(footer.data() + 8, 4 * sizes.size() + 16));
    image.insert(image.end(), footer.begin(), footer.end());
    image.insert(image.end(), markerBack - 4, 0);
}

inline vexa::Bytes le32Bytes(uint32_t value)
{
    vexa::Bytes bytes(4);
    putLe32(bytes, 0, value);
    return bytes;
}

} // namespace rxtest
