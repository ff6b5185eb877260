/*
 * Opens a terminal device, claims it for this process and hands it to a Boost.Asio serial port.
 * openSerialPort() returns a descriptor that is already locked and in raw mode;
 * establishConnection() passes it to the stream, sets the line options and starts communication.
 * Connecting and changing the rate both run under m_stateMutex, which is recursive so that one may
 * lead to the other on the same thread. System errors come out as Error_InvalidSerialPort or
 * Error_Connection.
 */
#include "vexa/core/SerialConnection.h"

#include "vexa/core/Utils.h"

#include <boost/system/system_error.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace vexa
{

namespace
{

// A port that is still being released or re-enumerated shows as busy for a moment.
constexpr int OPEN_ATTEMPTS = 300;
// The code a port reports after every attempt found it busy.
constexpr int32_t CODE_PORT_BUSY = 5;
// The code of a port the system does not know.
constexpr int32_t CODE_NO_SUCH_PORT = 2;

// Raw bytes, no echo, no line discipline, no modem-control hang-ups.
void makeRaw(int descriptor)
{
    termios settings{};
    if (tcgetattr(descriptor, &settings) != 0)
        throw Error_Connection(errno);
    cfmakeraw(&settings);
    // CLOCAL ignores the modem status lines, so a missing carrier does not end the link; CREAD
    // enables the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    // With one byte as minimum and no timer, a blocking read returns as soon as anything has
    // arrived.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(descriptor, TCSANOW, &settings) != 0)
        throw Error_Connection(errno);
}

} // namespace

SerialConnection::SerialConnection(const std::string& portName, uint32_t baudRate)
    : Connection_Impl(Connection::serial), m_portName(portName), m_baudRate(baudRate)
{
    // A virtual call in a constructor runs this class's version, even when a subclass is being
    // built.
    establishConnection();
}

SerialConnection::~SerialConnection()
{
    disconnect();
}

std::string SerialConnection::devicePath(const std::string& portName)
{
    // "ttyACM0" becomes "/dev/ttyACM0", while "/dev/ttyACM0" is returned as it is.
    if (!portName.empty() && portName.front() == '/')
        return portName;
    return "/dev/" + portName;
}

std::string SerialConnection::description()
{
    return "Serial, " + m_portName + ", " + std::to_string(m_baudRate);
}

int SerialConnection::openSerialPort()
{
    const std::string path = devicePath(m_portName);
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt)
    {
        // O_NOCTTY keeps the port from becoming the controlling terminal, O_NONBLOCK keeps open()
        // from waiting for a carrier, and O_CLOEXEC keeps the descriptor, and the lock tied to it,
        // out of programs started later.
        const int descriptor = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
        {
            // Only a busy port is worth another attempt; the other errors end the loop at once.
            // Busy opens and refused locks share the same 300 attempts.
            if (errno == EBUSY)
            {
                Utils::threadSleep(1);
                continue;
            }
            if (errno == ENOENT || errno == ENOTDIR)
                throw Error_InvalidSerialPort(CODE_NO_SUCH_PORT);
            if (errno == EACCES || errno == EPERM)
                throw Error_InvalidSerialPort(
                    "Permission denied for serial port " + path +
                        ". Add the user to the group that owns the device (usually dialout) and log in again.",
                    errno);
            throw Error_InvalidSerialPort(errno);
        }

        struct stat info
        {
        };
        // A regular file fails the character device test and /dev/null fails isatty(); both are
        // reported as an unknown port.
        if (fstat(descriptor, &info) != 0 || !S_ISCHR(info.st_mode) || !isatty(descriptor))
        {
            ::close(descriptor);
            throw Error_InvalidSerialPort(CODE_NO_SUCH_PORT);
        }
        // Exclusive: no second open of the terminal, and no second program holding the lock.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        {
            ::close(descriptor);
            // The descriptor is closed before the pause, so the next attempt opens the path afresh
            // and also finds a device that was re-enumerated meanwhile.
            Utils::threadSleep(1);
            continue;
        }
        // The flock above binds only programs that take it too; TIOCEXCL makes the kernel refuse
        // further opens with EBUSY, except for privileged processes.
        if (::ioctl(descriptor, TIOCEXCL) != 0)
        {
            // Saved first because close() may overwrite errno.
            const int error = errno;
            ::close(descriptor);
            throw Error_Connection(error);
        }
        try
        {
            makeRaw(descriptor);
        }
        catch (...)
        {
            ::close(descriptor);
            throw;
        }
        return descriptor;
    }
    throw Error_InvalidSerialPort(CODE_PORT_BUSY);
}

void SerialConnection::establishConnection()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (connected())
        return;

    using boost::asio::serial_port_base;
    // Only the fastest rate needs the device to pace us.
    const auto flow =
        m_baudRate == 3000000 ? serial_port_base::flow_control::hardware : serial_port_base::flow_control::none;

    m_ioContext = std::make_unique<boost::asio::io_context>();
    // Called outside the try block, so its exceptions reach the caller unchanged.
    const int descriptor = openSerialPort();
    bool handedOver = false;
    try
    {
        m_stream = std::make_unique<boost::asio::serial_port>(*m_ioContext);
        m_stream->assign(descriptor);
        // From here the stream owns the descriptor. Closing it again by number could hit an
        // unrelated file that has since been given the same number.
        handedOver = true;
        // Options act on an open port, so they follow assign(). A rate the driver rejects throws
        // and ends in the handler below.
        m_stream->set_option(serial_port_base::baud_rate(m_baudRate));
        m_stream->set_option(serial_port_base::character_size(8));
        m_stream->set_option(serial_port_base::flow_control(flow));
        m_stream->set_option(serial_port_base::parity(serial_port_base::parity::none));
        m_stream->set_option(serial_port_base::stop_bits(serial_port_base::stop_bits::one));
        startCommunication();
    }
    catch (const boost::system::system_error& e)
    {
        if (!handedOver)
            ::close(descriptor);
        disconnect();
        if (e.code().value() == CODE_NO_SUCH_PORT)
            throw Error_InvalidSerialPort(CODE_NO_SUCH_PORT);
        throw Error_Connection(e.code().value());
    }
}

void SerialConnection::updateBaudRate(uint32_t baudRate)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (baudRate == m_baudRate)
        return;
    // The order matters: establishConnection() returns early while connected, and it takes both
    // rate and flow control from m_baudRate. Going from 115200 to 3000000 thus also switches
    // hardware flow control on.
    disconnect();
    m_baudRate = baudRate;
    reconnect();
}

} // namespace vexa
