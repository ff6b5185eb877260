// A device on a serial port (USB virtual serial ports included). The port is opened exclusively,
// set to raw 8N1 at the connection's baud rate, and read by the connection's data thread.
#pragma once

#include "vexa/core/Connection_Impl.h"

#include <boost/asio/serial_port.hpp>

#include <cstdint>
#include <string>

namespace vexa
{

class SerialConnection : public Connection_Impl<boost::asio::serial_port>
{
public:
    // Opens the port at once; throws Error_InvalidSerialPort or Error_Connection when it cannot.
    SerialConnection(const std::string& portName, uint32_t baudRate);
    ~SerialConnection() override;

    void establishConnection() override;
    // "Serial, <port>, <baud rate>"
    std::string description() override;
    std::string port() override { return m_portName; }
    // Re-opens the port, with the flow control the new rate calls for, only when the rate changes.
    void updateBaudRate(uint32_t baudRate) override;

    // The device path a port name stands for: itself when absolute, else under /dev.
    static std::string devicePath(const std::string& portName);

private:
    // Opens and locks the device; retries for a while when another program still holds it.
    int openSerialPort();

    const std::string m_portName;
    uint32_t m_baudRate;
};

} // namespace vexa
