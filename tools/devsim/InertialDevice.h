// The simulated inertial device: answers GYX commands from its in-memory settings and streams data
// packets for every data class whose continuous stream is on. It knows nothing of links or timing
// faults; the simulator's loop feeds it packets and sends what it returns.
#pragma once

#include "tools/devsim/GyxFraming.h"
#include "tools/devsim/InertialCapabilities.h"
#include "tools/devsim/InertialEvents.h"
#include "tools/devsim/InertialSettings.h"
#include "tools/devsim/InertialSettingsSurface.h"
#include "tools/devsim/InertialStreams.h"
#include "tools/devsim/Options.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devsim
{

class InertialDevice
{
public:
    using Clock = std::chrono::steady_clock;

    // Error codes the device puts in a NACK.
    static constexpr std::uint8_t unknownCommand = 1;
    static constexpr std::uint8_t invalidParameter = 3;

    explicit InertialDevice(const Options& options);

    // Replies to one command packet (none for a write without ACK/NACK).
    std::vector<GyxPacket> handle(const GyxPacket& command, Clock::time_point now);

    // Data packets due at `now`, and when the next one is due (none while nothing streams).
    std::vector<GyxPacket> dueData(Clock::time_point now);
    std::optional<Clock::time_point> nextDataTime() const;

    bool idle() const { return m_idle; }
    std::uint8_t communicationMode() const { return m_settings.communicationMode(); }
    // Receivers whose firmware is gone, as the continuous built-in test reports them (bit 0 and 1).
    void setLostReceivers(std::uint8_t mask) { m_lostReceivers = mask; }
    ProcessorModes& processors() { return m_processors; }
    // The rate of the serial port the client is on (port 1). The port-speed command and the older UART
    // baud command each keep a rate; the one changed last is the port's.
    std::uint32_t clientPortRate() const { return m_clientPortRate; }
    bool streaming(std::uint8_t dataClass) const { return m_streams.streaming(dataClass, m_idle); }
    // Every setting the device keeps, a settingLine each, sorted.
    std::vector<std::string> settingsDump() const;

private:
    using Key = int; // first parameter byte of settings stored per instance, -1 for single settings
    using Store = std::map<std::uint16_t, std::map<Key, Bytes>>;

    struct Reply
    {
        std::uint8_t code = 0;
        std::optional<GyxField> data;
        bool silent = false;
    };

    Reply answer(std::uint16_t id, const Bytes& data, Clock::time_point now);
    void followPortRate();
    Reply deviceInfo() const;
    // Every descriptor the device lists in its current communication mode.
    std::vector<std::uint16_t> descriptors() const;
    FieldTime fieldTime(std::uint8_t dataClass, Clock::time_point at) const;
    GyxPacket pollPacket(std::uint8_t dataClass, const std::vector<std::uint8_t>& descriptors,
                         Clock::time_point now) const;
    Reply setting(std::uint16_t id, const Bytes& data);
    Reply startupSettings(const Bytes& data);

    const Bytes* currentSetting(std::uint16_t id, int key) const;

    const Options& m_options;
    Store m_current;
    Store m_startup;
    Store m_defaults;
    bool m_idle = false;
    InertialSettings m_settings; // before the streams, which read its clock
    InertialSettingsSurface m_surface;
    InertialCapabilities m_capabilities; // before the streams, which read its message formats
    InertialStreams m_streams;
    InertialEvents m_events;
    RtkModem m_modem;
    ProcessorModes m_processors;
    // A poll the last command asked for: the class and fields of the packet to send after the reply.
    std::optional<std::pair<std::uint8_t, std::vector<std::uint8_t>>> m_poll;
    std::uint32_t m_portSpeed = 0, m_uartBaudRate = 0, m_clientPortRate = 0;
    std::uint8_t m_lostReceivers = 0;
};

} // namespace devsim
