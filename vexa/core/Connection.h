// A device connection: the link through which a device object talks to its
// device (serial port, TCP socket, web socket).
#pragma once

#include <cstdint>

namespace vexa
{

class Connection
{
public:
    // The link kind; the page receives the same numbers. No link here reports
    // unixSocket.
    enum Type : std::uint32_t
    {
        serial = 0,
        tcp = 1,
        webSocket = 2,
        unixSocket = 3
    };
};

} // namespace vexa
