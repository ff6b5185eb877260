// What the repository's base station needs of the device library's base station: the open connection it
// talks over, the raw byte packets for the page's raw-byte monitor, the radio frequency and protocol it
// shows, and when it was last heard. This is the one place where the library's base-station object plugs
// in: until it does, a link is its connection alone, so a base station connects, shows in the repository,
// records its bytes and answers its routes, but reads nothing from the device (frequency, protocol and
// last communication stay unknown). Copies share the connection.
#pragma once

#include "vexa/core/Connection.h"
#include "vexa/core/Timestamp.h"
#include "vexa/inertial/RawBytePacket.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Quennix
{

class BaseStationLink
{
public:
    explicit BaseStationLink(vexa::Connection connection) : connection_(std::move(connection)) {}

    const vexa::Connection& connection() const { return connection_; }

    // The packets classified since the last call, oldest first.
    std::vector<vexa::RawBytePacket> rawBytePackets() { return {}; }
    // The radio channel (11 to 26) and protocol; 0 while unknown.
    std::uint32_t frequency() { return 0; }
    std::uint32_t communicationProtocol() { return 0; }
    // When the base station was last heard; none while unknown.
    std::optional<vexa::Timestamp> lastCommunicationTime() const { return std::nullopt; }

private:
    vexa::Connection connection_;
};

} // namespace Quennix
