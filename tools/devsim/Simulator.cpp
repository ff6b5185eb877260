#include "tools/devsim/Simulator.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace devsim
{

namespace
{

// A pause between the pieces of a split write long enough that the reader sees them in separate reads.
constexpr auto splitGap = std::chrono::milliseconds(3);
// A reader that stopped reading must not make the simulator grow without end.
constexpr std::size_t maxQueuedBytes = 4 * 1024 * 1024;

} // namespace

Outbox::Outbox(std::optional<unsigned> splitSeed)
{
    if (splitSeed)
        m_random.emplace(*splitSeed);
}

void Outbox::add(Bytes bytes, Clock::time_point due)
{
    if (bytes.empty() || m_bytes + bytes.size() > maxQueuedBytes)
        return;
    Pending pending{due, std::move(bytes), {}, 0, false};
    if (m_random && pending.bytes.size() > 1)
    {
        std::uniform_int_distribution<std::size_t> piece(1, std::max<std::size_t>(1, pending.bytes.size() / 2));
        for (std::size_t at = piece(*m_random); at < pending.bytes.size(); at += piece(*m_random))
            pending.cuts.push_back(at);
    }
    m_bytes += pending.bytes.size();
    // Stable by due time, but never in front of a packet whose bytes have begun to leave.
    auto at = m_queue.end();
    while (at != m_queue.begin() && std::prev(at)->due > due && !std::prev(at)->started)
        --at;
    m_queue.insert(at, std::move(pending));
}

std::optional<Clock::time_point> Outbox::nextDue() const
{
    if (m_queue.empty())
        return std::nullopt;
    return m_queue.front().due;
}

void Outbox::flush(Link& link, Clock::time_point now)
{
    while (!m_queue.empty() && m_queue.front().due <= now)
    {
        Pending& head = m_queue.front();
        head.started = true;
        const auto cut = std::upper_bound(head.cuts.begin(), head.cuts.end(), head.sent);
        const std::size_t end = cut == head.cuts.end() ? head.bytes.size() : *cut;
        const std::size_t written = link.send(head.bytes.data() + head.sent, end - head.sent);
        head.sent += written;
        m_bytes -= written;
        if (head.sent == head.bytes.size())
        {
            m_queue.pop_front();
            continue;
        }
        if (head.sent < end)
            return; // the link is full; try again when it drains
        head.due = now + splitGap;
        return;
    }
}

int runSimulator(const Options& options, SimulatedDevice& device, Link& link)
{
    // The stop signals are read from a descriptor in the poll set rather than caught by a handler: none
    // can slip in between a flag's check and the wait, and a ThreadSanitizer build, which defers
    // asynchronous signals, does not hold one back while the loop waits.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGUSR1); // not a stop: the settings are written out
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopDescriptor = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (stopDescriptor < 0)
    {
        std::perror("signalfd");
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", link.address().c_str());
    std::fflush(stdout);

    Outbox outbox(options.splitSeed);
    const auto replyDelay = std::chrono::milliseconds(options.replyDelayMs);
    auto queue = [&](std::vector<Bytes> packets, Clock::time_point due)
    {
        if (options.silent)
            return;
        for (Bytes& packet : packets)
        {
            if (options.noise)
                outbox.add(device.noise(), due);
            outbox.add(std::move(packet), due);
        }
    };

    for (;;)
    {
        const Clock::time_point now = Clock::now();
        link.update(now);
        if (link.takeNewClient())
            device.newClient();
        // While a slow reader lags, the device's own output waits rather than being dropped: its streams
        // catch up when the outbox drains.
        const bool readerKeepsUp = outbox.queuedBytes() < maxQueuedBytes / 2;
        if (readerKeepsUp)
            queue(device.due(now), now);
        if (device.takeRestart())
            link.deviceRestarted(now);
        outbox.flush(link, now);

        std::optional<Clock::time_point> wake = outbox.nextDue();
        if (auto data = device.nextDue(); readerKeepsUp && data && (!wake || *data < *wake))
            wake = data;
        if (auto back = link.returnsAt(); back && (!wake || *back < *wake))
            wake = back;
        // To the microsecond: a paced link sends a reply every millisecond or so.
        long long waitUs = 1000000;
        if (wake)
        {
            const auto wait = std::chrono::ceil<std::chrono::microseconds>(*wake - Clock::now()).count();
            waitUs = std::clamp<long long>(wait, 0, 1000000);
        }
        const timespec timeout{static_cast<time_t>(waitUs / 1000000), static_cast<long>(waitUs % 1000000 * 1000)};

        // A negative descriptor is left out of the poll.
        const int input = options.stopAtEndOfInput ? STDIN_FILENO : -1;
        pollfd fds[3] = {{link.pollDescriptor(), POLLIN, 0}, {input, POLLIN, 0}, {stopDescriptor, POLLIN, 0}};
        if (ppoll(fds, 3, &timeout, nullptr) < 0)
            continue;
        if (fds[2].revents & POLLIN)
        {
            signalfd_siginfo received{};
            if (read(stopDescriptor, &received, sizeof received) == sizeof received && received.ssi_signo == SIGUSR1)
            {
                device.writeSettings();
                continue;
            }
            break;
        }
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0)
                break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
        {
            const std::string bytes = link.receive();
            if (link.takeNewClient())
                device.newClient();
            if (!bytes.empty())
            {
                if (const std::optional<std::uint32_t> rate = link.baudRate())
                    device.clientBaudRate(*rate);
                const Clock::time_point at = Clock::now();
                queue(device.receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), at),
                      at + replyDelay);
                // Gone before its acknowledgement leaves: a client that has it cannot find the old link.
                if (device.takeRestart())
                    link.deviceRestarted(at);
            }
        }
    }
    close(stopDescriptor);
    device.writeSettings();
    return 0;
}

} // namespace devsim
