#include "tools/devsim/InertialSimulator.h"

#include <cstdio>

namespace devsim
{

namespace
{

// A device answers a rate change at the old rate and then needs this long before its port runs at the
// new one; the host waits as long before it follows.
constexpr auto rateSwitchDelay = std::chrono::milliseconds(250);

} // namespace

void InertialSimulator::switchRate(Clock::time_point now)
{
    if (!m_rateSwitch || m_rateSwitch->first > now)
        return;
    m_portRate = m_rateSwitch->second;
    m_rateSwitch.reset();
    if (m_clientRate)
        m_log.note("rate " + std::to_string(*m_portRate), now);
}

std::vector<Bytes> InertialSimulator::receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point now)
{
    m_inputLog.write(Bytes(bytes, bytes + count), now);
    switchRate(now);
    if (m_clientRate && m_portRate && *m_clientRate != *m_portRate)
    {
        m_log.note("dropped " + std::to_string(count) + " bytes at " + std::to_string(*m_clientRate), now);
        return {};
    }
    if (m_bootloader.console(now))
        return m_bootloader.receiveConsole(bytes, count, now);
    std::vector<Bytes> replies;
    // In a pass-through mode the receiver gets the line; the device still takes its system commands.
    if (SimulatedReceiver* receiver = m_receivers.behindMode(m_device.communicationMode()))
        replies = receiver->receive(bytes, count);
    m_deframer.feed(bytes, count);
    while (std::optional<GyxPacket> command = m_deframer.next())
    {
        m_log.write(encodeGyx(*command), now);
        m_device.setLostReceivers(m_receivers.lostMask());
        // A refusal the command line asks for is the device's to give.
        std::optional<std::vector<GyxPacket>> own;
        if (m_options.nack.count(0x0E60) == 0)
            own = m_receivers.handle(*command);
        if (!own)
        {
            m_bootloader.setCommunicationMode(m_device.communicationMode());
            own = m_bootloader.handle(*command, now);
            if (const auto flashed = m_bootloader.takeFlashed())
                m_device.processors().setFirmware(flashed->first, flashed->second);
        }
        const std::chrono::milliseconds late =
            own ? std::chrono::milliseconds(0) : InertialSettingsSurface::replyDelay(m_options, *command);
        const std::uint32_t rateBefore = m_device.clientPortRate();
        const std::vector<GyxPacket> answer = own ? *own : m_device.handle(*command, now);
        if (m_device.clientPortRate() != rateBefore)
            m_rateSwitch.emplace(now + late + std::chrono::milliseconds(m_options.replyDelayMs) + rateSwitchDelay,
                                 m_device.clientPortRate());
        for (const GyxPacket& reply : answer)
        {
            if (late.count() > 0)
                m_lateReplies.emplace(now + late, encodeGyx(reply));
            else
                replies.push_back(encodeGyx(reply));
        }
    }
    return replies;
}

std::optional<Clock::time_point> InertialSimulator::nextDue() const
{
    std::optional<Clock::time_point> next = m_device.nextDataTime();
    if (!m_lateReplies.empty() && (!next || m_lateReplies.begin()->first < *next))
        next = m_lateReplies.begin()->first;
    if (m_rateSwitch && (!next || m_rateSwitch->first < *next))
        next = m_rateSwitch->first;
    return next;
}

std::vector<Bytes> InertialSimulator::due(Clock::time_point now)
{
    switchRate(now);
    std::vector<Bytes> packets;
    while (!m_lateReplies.empty() && m_lateReplies.begin()->first <= now)
    {
        packets.push_back(std::move(m_lateReplies.begin()->second));
        m_lateReplies.erase(m_lateReplies.begin());
    }
    const std::vector<GyxPacket> data = m_device.dueData(now);
    if (m_bootloader.holdsDevice(now))
        return packets; // a device in its bootloader streams nothing
    for (const GyxPacket& packet : data)
        packets.push_back(encodeGyx(packet));
    return packets;
}

void InertialSimulator::writeSettings()
{
    if (m_options.settingsOut.empty())
        return;
    // Written aside and renamed, so that a reader sees the old dump or the new one, never half of one.
    const std::string aside = m_options.settingsOut + ".part";
    std::FILE* file = std::fopen(aside.c_str(), "w");
    if (file == nullptr)
    {
        std::perror(aside.c_str());
        return;
    }
    for (const std::string& line : m_device.settingsDump())
        std::fprintf(file, "%s\n", line.c_str());
    if (std::fclose(file) != 0 || std::rename(aside.c_str(), m_options.settingsOut.c_str()) != 0)
        std::perror(m_options.settingsOut.c_str());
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
