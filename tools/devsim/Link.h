// Where a simulator meets its client: a TCP listener on 127.0.0.1 that serves one client at a time,
// or the master side of a pseudo-terminal. Both are non-blocking file descriptors for one poll loop.
//
// A pseudo-terminal may be reached through a symbolic link of the caller's choosing, as a device's fixed
// name is. With a re-enumeration time, a restart of the device takes the link away as a USB device
// vanishes: the name goes at once, so no new open finds it, and after that time it names a new terminal:
//   present --(device restart)--> away (the old terminal still takes what was due) --(time)--> present
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace devsim
{

class Link
{
public:
    virtual ~Link() = default;
    // The text printed as the first line of standard output: the port, or the terminal's path.
    virtual std::string address() const = 0;
    // Descriptor to poll for reading: the listener while nobody is connected, else the data descriptor.
    virtual int pollDescriptor() const = 0;
    // Called when pollDescriptor is readable; returns bytes received (may be empty, e.g. after accepting).
    virtual std::string receive() = 0;
    // Writes what it can without blocking; returns the number of bytes written (all when nobody listens).
    virtual std::size_t send(const std::uint8_t* bytes, std::size_t count) = 0;
    virtual bool connected() const = 0;
    // The rate the client set the line to; none on a link without one (TCP). A pseudo-terminal has a single
    // termios for both ends, so this reads what the client set and the simulator never writes it.
    virtual std::optional<std::uint32_t> baudRate() const { return std::nullopt; }
    // True once per new client, so the device can forget per-link state.
    bool takeNewClient();

    using TimePoint = std::chrono::steady_clock::time_point;
    // The device restarted; only a re-enumerating link acts on it.
    virtual void deviceRestarted(TimePoint) {}
    // When a link that is away comes back; the loop wakes then and calls update.
    virtual std::optional<TimePoint> returnsAt() const { return std::nullopt; }
    virtual void update(TimePoint) {}

protected:
    bool m_newClient = false;
};

std::unique_ptr<Link> openTcpLink(std::uint16_t port);
std::unique_ptr<Link> openPtyLink();
// A pseudo-terminal behind the symbolic link `path` (replacing what is there), whose address is the path;
// with `reenumerate`, away for that long after each device restart.
std::unique_ptr<Link> openPtyLink(const std::string& path, std::optional<std::chrono::milliseconds> reenumerate);

} // namespace devsim
