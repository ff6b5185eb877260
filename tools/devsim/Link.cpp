/*
 * Two transports do the work, a loopback TCP socket and a pseudo-terminal, and a third class wraps
 * the pseudo-terminal to give it a fixed name. The poll loop waits on the current descriptor and
 * then calls receive, which on TCP either accepts a client or reads from it. In send, a result of
 * 0 means try again later, while the full count also covers bytes dropped because no one can take
 * them. The wrapper holds its terminal by pointer, and a null pointer is its away state:
 * deviceRestarted empties it and update fills it again once the time has passed.
 */
#include "tools/devsim/Link.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace devsim
{

namespace
{

// Call it straight after the failed system call, since a later call may overwrite errno.
std::runtime_error systemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// The rates a client may set, as termios codes.
constexpr std::pair<speed_t, std::uint32_t> terminalRates[] = {
    {B1200, 1200},       {B2400, 2400},       {B4800, 4800},       {B9600, 9600},
    {B19200, 19200},     {B38400, 38400},     {B57600, 57600},     {B115200, 115200},
    {B230400, 230400},   {B460800, 460800},   {B500000, 500000},   {B921600, 921600},
    {B1000000, 1000000}, {B2000000, 2000000}, {B3000000, 3000000}, {B4000000, 4000000},
};

// The flags are read first so that O_NONBLOCK is added to those already set instead of replacing
// them.
void setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        throw systemError("fcntl");
}

class TcpLink : public Link
{
public:
    // With port 0 the kernel picks a free port, which address then reports.
    explicit TcpLink(std::uint16_t port)
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listener < 0)
            throw systemError("socket");
        const int on = 1;
        // Lets a restarted simulator bind the same port while connections of the last run are
        // still in TIME_WAIT.
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
            throw systemError("bind 127.0.0.1:" + std::to_string(port));
        if (listen(m_listener, 4) < 0)
            throw systemError("listen");
        // Reads the address back, because after a bind to port 0 only the kernel knows the port
        // number.
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // A client may give up between the poll and the accept; a blocking listener would then
        // hang the loop.
        setNonBlocking(m_listener);
    }

    ~TcpLink() override
    {
        closeClient();
        close(m_listener);
    }

    std::string address() const override { return std::to_string(m_port); }

    // While a client is connected the listener is not polled, so a second client waits in the
    // listen backlog until the first one is closed.
    int pollDescriptor() const override { return m_client >= 0 ? m_client : m_listener; }

    std::string receive() override
    {
        if (m_client < 0)
        {
            accept();
            return {};
        }
        char buffer[4096];
        const ssize_t got = read(m_client, buffer, sizeof buffer);
        if (got > 0)
            return std::string(buffer, static_cast<std::size_t>(got));
        // A read of 0 means the client closed its end. EAGAIN and EINTR only mean there is nothing
        // now, so the client stays; another error, such as a reset connection, ends it.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            closeClient();
        return {};
    }

    // Returns the full count when there is no client or the connection broke, so the caller does
    // not keep bytes for a client that is gone. A short count means the socket buffer filled up
    // and the rest is still to be sent.
    std::size_t send(const std::uint8_t* bytes, std::size_t count) override
    {
        if (m_client < 0)
            return count;
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the
        // process.
        const ssize_t sent = ::send(m_client, bytes, count, MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<std::size_t>(sent);
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        closeClient();
        return count;
    }

    bool connected() const override { return m_client >= 0; }

private:
    // Takes one waiting client. On failure m_client stays -1, so the listener remains the polled
    // descriptor and the next wake tries again.
    void accept()
    {
        // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so it is
        // asked for here.
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        // Small writes must leave at once, or split writes would be joined again.
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        m_client = client;
        m_newClient = true;
    }

    void closeClient()
    {
        if (m_client >= 0)
            close(m_client);
        // The -1 makes pollDescriptor return the listener again, and it keeps a second call from
        // closing a descriptor number that may be in use elsewhere by then.
        m_client = -1;
    }

    int m_listener = -1;
    int m_client = -1;
    std::uint16_t m_port = 0;
};

// Keeps both ends of the terminal open for its whole life, so clients may come and go without the
// link noticing.
class PtyLink : public Link
{
public:
    PtyLink()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave cannot be opened before unlockpt has succeeded, so this comes ahead of the
        // open below.
        if (m_master < 0 || grantpt(m_master) < 0 || unlockpt(m_master) < 0)
            throw systemError("pseudo-terminal");
        char name[256];
        if (ptsname_r(m_master, name, sizeof name) != 0)
            throw systemError("ptsname");
        m_path = name;
        // Holding the slave open keeps the master readable (no EIO) between clients; raw mode so that
        // nothing is echoed or translated before a client sets its own mode.
        m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0)
            throw systemError("open " + m_path);
        termios mode{};
        tcgetattr(m_slave, &mode);
        cfmakeraw(&mode);
        tcsetattr(m_slave, TCSANOW, &mode);
        setNonBlocking(m_master);
        // A terminal has no accept step to announce a client, so the flag is raised once, at
        // creation.
        m_newClient = true;
    }

    ~PtyLink() override
    {
        close(m_slave);
        close(m_master);
    }

    std::string address() const override { return m_path; }
    int pollDescriptor() const override { return m_master; }

    // No data and a failed read both give an empty string; unlike TCP there is no client state to
    // drop.
    std::string receive() override
    {
        char buffer[4096];
        const ssize_t got = read(m_master, buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

    std::size_t send(const std::uint8_t* bytes, std::size_t count) override
    {
        const ssize_t sent = write(m_master, bytes, count);
        if (sent >= 0)
            return static_cast<std::size_t>(sent);
        // A full terminal queue: nobody reads; drop rather than block the device.
        return errno == EAGAIN || errno == EINTR ? 0 : count;
    }

    bool connected() const override { return true; }

    // termios holds speed codes, so the code is looked up in terminalRates: B115200 gives 115200.
    // A speed outside the table gives none, the same as a failed tcgetattr.
    std::optional<std::uint32_t> baudRate() const override
    {
        termios mode{};
        if (tcgetattr(m_master, &mode) != 0)
            return std::nullopt;
        const speed_t speed = cfgetospeed(&mode);
        for (const auto& [code, rate] : terminalRates)
            if (code == speed)
                return rate;
        return std::nullopt;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// A pseudo-terminal named by a symbolic link, which a restart may take away for a while.
class NamedPtyLink : public Link
{
public:
    NamedPtyLink(std::string path, std::optional<std::chrono::milliseconds> reenumerate)
        : m_path(std::move(path)), m_reenumerate(reenumerate)
    {
        appear();
    }

    ~NamedPtyLink() override
    {
        // The error_code form does not throw on a file system error, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }

    std::string address() const override { return m_path; }
    // Away, nothing is read: a restarting device hears nothing.
    int pollDescriptor() const override { return m_terminal ? m_terminal->pollDescriptor() : -1; }
    std::string receive() override { return m_terminal ? m_terminal->receive() : std::string(); }

    std::size_t send(const std::uint8_t* bytes, std::size_t count) override
    {
        if (m_terminal)
            return m_terminal->send(bytes, count);
        // What was due before the restart (its acknowledgement) still reaches a client holding the old one.
        return m_gone ? m_gone->send(bytes, count) : count;
    }

    // Tells whether the terminal is present, not whether a client has it open.
    bool connected() const override { return m_terminal != nullptr; }
    std::optional<std::uint32_t> baudRate() const override
    {
        return m_terminal ? m_terminal->baudRate() : std::nullopt;
    }

    void deviceRestarted(TimePoint now) override
    {
        // A second restart while away is ignored, so it does not push the return time back.
        if (!m_reenumerate || !m_terminal)
            return;
        std::filesystem::remove(m_path);
        // The move leaves m_terminal null, which is what switches the other methods to away. The
        // old terminal stays open in m_gone so that send can still write to it.
        m_gone = std::move(m_terminal);
        m_returnsAt = now + *m_reenumerate;
    }

    std::optional<TimePoint> returnsAt() const override { return m_returnsAt; }

    void update(TimePoint now) override
    {
        // Does nothing while present or before the return time, so the loop may call it at any
        // moment.
        if (!m_returnsAt || now < *m_returnsAt)
            return;
        m_returnsAt.reset();
        // The new terminal before the old one closes: it never takes the old one's name.
        appear();
        m_gone.reset();
    }

private:
    // Makes a terminal and points the name at it, both at construction and on return from a
    // restart.
    void appear()
    {
        m_terminal = std::make_unique<PtyLink>();
        std::error_code ignored;
        // create_symlink fails if the path exists, so a leftover link is removed first. A failed
        // removal is ignored here, and create_symlink then throws.
        std::filesystem::remove(m_path, ignored);
        std::filesystem::create_symlink(m_terminal->address(), m_path);
        // Set on this object because callers ask the wrapper; the flag the inner PtyLink raised
        // for itself is not consulted.
        m_newClient = true;
    }

    const std::string m_path;
    // When empty, deviceRestarted does nothing and the name stays in place across restarts.
    const std::optional<std::chrono::milliseconds> m_reenumerate;
    // Null while away. pollDescriptor then gives -1, an entry that poll skips.
    std::unique_ptr<PtyLink> m_terminal;
    std::unique_ptr<PtyLink> m_gone; // the terminal of before the restart, until the new one
    // Set by deviceRestarted and cleared by update, so it holds a value only while the link is
    // away.
    std::optional<TimePoint> m_returnsAt;
};

} // namespace

// Reading clears the flag, so only one caller per new client sees true.
bool Link::takeNewClient()
{
    const bool fresh = m_newClient;
    m_newClient = false;
    return fresh;
}

std::unique_ptr<Link> openTcpLink(std::uint16_t port)
{
    return std::make_unique<TcpLink>(port);
}

std::unique_ptr<Link> openPtyLink()
{
    return std::make_unique<PtyLink>();
}

std::unique_ptr<Link> openPtyLink(const std::string& path, std::optional<std::chrono::milliseconds> reenumerate)
{
    return std::make_unique<NamedPtyLink>(path, reenumerate);
}

} // namespace devsim
