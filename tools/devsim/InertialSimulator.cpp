#include "tools/devsim/InertialSimulator.h"

namespace devsim
{

std::vector<Bytes> InertialSimulator::receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point now)
{
    if (m_bootloader.console(now))
        return m_bootloader.receiveConsole(bytes, count, now);
    m_deframer.feed(bytes, count);
    std::vector<Bytes> replies;
    while (std::optional<GyxPacket> command = m_deframer.next())
    {
        m_log.write(encodeGyx(*command), now);
        const std::optional<std::vector<GyxPacket>> own = m_bootloader.handle(*command, now);
        for (const GyxPacket& reply : own ? *own : m_device.handle(*command, now))
            replies.push_back(encodeGyx(reply));
    }
    return replies;
}

std::vector<Bytes> InertialSimulator::due(Clock::time_point now)
{
    std::vector<Bytes> packets;
    const std::vector<GyxPacket> data = m_device.dueData(now);
    if (m_bootloader.holdsDevice(now))
        return packets; // a device in its bootloader streams nothing
    for (const GyxPacket& packet : data)
        packets.push_back(encodeGyx(packet));
    return packets;
}

Bytes InertialSimulator::noise() const
{
    // Stray bytes; a sync byte without its partner; a ping ACK whose checksum is wrong (taking it would
    // complete a waiting ping); a candidate whose length promises more bytes than follow.
    Bytes junk{0x00, 0x13, 0xAA, 0x75, 0x12};
    Bytes badAck = encodeGyx(GyxPacket{0x01, {GyxField{0xF1, Bytes{0x01, 0x00}}}});
    badAck.back() ^= 0x5A;
    junk.insert(junk.end(), badAck.begin(), badAck.end());
    junk.insert(junk.end(), {0x75, 0x65, 0x01, 0x20, 0x04, 0xF1});
    return junk;
}

} // namespace devsim
