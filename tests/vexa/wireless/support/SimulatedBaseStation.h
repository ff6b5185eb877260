// A vexa::BaseStation on the base-station simulator over TCP or a pseudo-terminal, with the simulator's
// command log read back, so a test can count what reached the device.
#pragma once

#include "support/DevsimProcess.h"
#include "support/TempFolder.h"
#include "vexa/core/Connection.h"
#include "vexa/wireless/BaseStation.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace basetest
{

using vexa::Bytes;

enum class Link
{
    tcp,
    pty,
};

inline std::string linkName(Link link)
{
    return link == Link::tcp ? "Tcp" : "Pty";
}

// One command the simulator received: a frame's payload (with its framing, 1 or 3), or a legacy
// command's bytes (framing 0).
struct LoggedCommand
{
    int framing;
    Bytes payload;
};

inline Bytes word(uint16_t value)
{
    return Bytes{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Payload beginnings of the framed commands and the legacy forms.
inline Bytes framedRead(uint16_t location)
{
    return join({word(0x0073), word(location)});
}

inline Bytes framedWrite(uint16_t location, std::optional<uint16_t> value = std::nullopt)
{
    return value ? join({word(0x0078), word(location), word(*value)}) : join({word(0x0078), word(location)});
}

inline Bytes legacyRead(uint16_t location)
{
    return join({Bytes{0x73}, word(location)});
}

class SimulatedBase
{
public:
    SimulatedBase(Link link, std::vector<std::string> options)
        : m_logPath((m_folder.path / "commands.log").string()), m_sim(arguments(link, std::move(options))),
          m_connection(link == Link::tcp ? vexa::Connection::TcpIp("127.0.0.1", m_sim.port())
                                         : vexa::Connection::Serial(m_sim.address(), 921600)),
          m_base(m_connection)
    {
    }

    vexa::BaseStation& base() { return m_base; }
    vexa::Connection& connection() { return m_connection; }

    std::vector<LoggedCommand> log() const
    {
        std::vector<LoggedCommand> commands;
        std::ifstream file(m_logPath);
        std::string line;
        while (std::getline(file, line))
        {
            Bytes bytes;
            std::istringstream hex(line);
            unsigned value = 0;
            while (hex >> std::hex >> value)
                bytes.push_back(static_cast<uint8_t>(value));
            if (bytes.empty())
                continue;
            if (bytes[0] == 0xAA && bytes.size() >= 8)
                commands.push_back({1, Bytes(bytes.begin() + 6, bytes.begin() + 6 + bytes[5])});
            else if (bytes[0] == 0xAC && bytes.size() >= 15)
                commands.push_back({3, Bytes(bytes.begin() + 9, bytes.begin() + 9 + ((bytes[7] << 8) | bytes[8]))});
            else
                commands.push_back({0, bytes});
        }
        return commands;
    }

    // The log's notes of the simulator (lines starting with "# "), without the "# ".
    std::vector<std::string> notes() const
    {
        std::vector<std::string> lines;
        std::ifstream file(m_logPath);
        std::string line;
        while (std::getline(file, line))
            if (line.rfind("# ", 0) == 0)
                lines.push_back(line.substr(2));
        return lines;
    }

    // Commands whose payload (or legacy bytes) begins with the prefix; framing -1 counts every framing.
    std::size_t count(const Bytes& prefix, int framing = -1) const
    {
        std::size_t found = 0;
        for (const LoggedCommand& command : log())
            if ((framing < 0 || command.framing == framing) && command.payload.size() >= prefix.size() &&
                std::equal(prefix.begin(), prefix.end(), command.payload.begin()))
                ++found;
        return found;
    }

    // The count once it reaches `expected`, or whatever it is after five seconds.
    std::size_t waitForCount(const Bytes& prefix, std::size_t expected, int framing = -1) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::size_t found = count(prefix, framing);
        while (found < expected && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            found = count(prefix, framing);
        }
        return found;
    }

private:
    std::vector<std::string> arguments(Link link, std::vector<std::string> options) const
    {
        std::vector<std::string> args{"basestation"};
        if (link == Link::tcp)
            args.insert(args.end(), {"--tcp", "0"});
        else
            args.push_back("--pty");
        args.insert(args.end(), {"--log", m_logPath});
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    testsupport::TempFolder m_folder;
    std::string m_logPath;
    testsupport::DevsimProcess m_sim;
    vexa::Connection m_connection;
    vexa::BaseStation m_base;
};

} // namespace basetest
