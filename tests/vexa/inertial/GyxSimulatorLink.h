// Reaching the inertial simulator from the library's tests: over TCP on 127.0.0.1 or a pseudo-terminal.
#pragma once

#include "vexa/core/Connection.h"

#include "support/DevsimProcess.h"

#include <string>
#include <vector>

namespace gyxtest
{

enum class Link
{
    tcp,
    pty
};

// Port 0 lets the system pick a free port, so simulators do not collide. The port in use is known
// only after the start, and connect() asks the process for it.
inline std::vector<std::string> simArgs(Link link, std::vector<std::string> options)
{
    std::vector<std::string> args{"inertial"};
    if (link == Link::tcp)
        args.insert(args.end(), {"--tcp", "0"});
    else
        args.push_back("--pty");
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// The link must be the one simArgs() was given, since it decides whether the port or the device
// address is read.
inline vexa::Connection connect(Link link, const testsupport::DevsimProcess& sim)
{
    if (link == Link::tcp)
        return vexa::Connection::TcpIp("127.0.0.1", sim.port());
    return vexa::Connection::Serial(sim.address(), 115200);
}

inline std::string linkName(Link link)
{
    return link == Link::tcp ? "Tcp" : "Pty";
}

} // namespace gyxtest
