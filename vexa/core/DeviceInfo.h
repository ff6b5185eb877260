// One serial port or USB network adapter found by the device listing: what to call it,
// its serial, the baud rate to open it with and how it is reached.
#pragma once

#include <cstdint>
#include <string>

namespace vexa
{

class DeviceInfo
{
public:
    // How the listed device is reached.
    enum ConnectionType : std::int32_t
    {
        serialPort = 0,   // keyed by its port name
        tcpIpAdapter = 1, // a base station behind a USB network adapter, keyed by an IPv6 address
    };

    DeviceInfo() = default;
    DeviceInfo(std::string description, std::string serial, std::uint32_t baudRate, std::int32_t connectionType)
        : m_description(std::move(description)), m_serial(std::move(serial)), m_baudRate(baudRate),
          m_connectionType(connectionType)
    {
    }

    std::string description() const { return m_description; }
    std::string serial() const { return m_serial; }
    // 0 when the listing does not know the rate.
    std::uint32_t baudRate() const { return m_baudRate; }
    std::int32_t connectionType() const { return m_connectionType; }

    bool operator==(const DeviceInfo&) const = default;

private:
    std::string m_description;
    std::string m_serial;
    std::uint32_t m_baudRate = 0;
    std::int32_t m_connectionType = 0;
};

} // namespace vexa
