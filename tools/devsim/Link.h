// Where a simulator meets its client: a TCP listener on 127.0.0.1 that serves one client at a time,
// or the master side of a pseudo-terminal. Both are non-blocking file descriptors for one poll loop.
#pragma once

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

protected:
    bool m_newClient = false;
};

std::unique_ptr<Link> openTcpLink(std::uint16_t port);
std::unique_ptr<Link> openPtyLink();

} // namespace devsim
