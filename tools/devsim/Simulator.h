// The simulator's loop: one thread polls the link, standard input and the device's own clock, hands
// received bytes to the device and writes its output through an outbox that applies the test
// behaviours (reply delay, silence, split writes, noise between packets).
//
// Life cycle: start (address printed) -> serving -> stopped, on SIGTERM/SIGINT (or, with --stop-at-eof,
// when standard input closes); run() returns 0 then. Without that option standard input is never read,
// so a simulator started in the background of a script, with its input at end, keeps serving.
#pragma once

#include "tools/devsim/GyxFraming.h"
#include "tools/devsim/Link.h"
#include "tools/devsim/Options.h"

#include <chrono>
#include <deque>
#include <optional>
#include <random>

namespace devsim
{

using Clock = std::chrono::steady_clock;

// What a kind of device must offer the loop.
class SimulatedDevice
{
public:
    virtual ~SimulatedDevice() = default;
    // Bytes from the client; returns whole reply packets, already framed.
    virtual std::vector<Bytes> receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point now) = 0;
    // Packets the device sends of its own accord (data streams) that are due.
    virtual std::vector<Bytes> due(Clock::time_point now) = 0;
    virtual std::optional<Clock::time_point> nextDue() const = 0;
    // A new client: forget half-received bytes.
    virtual void newClient() {}
    // The rate the client set the line to, told before each receive on a link that has one.
    virtual void clientBaudRate(std::uint32_t) {}
    // Junk that the noise behaviour places before a packet.
    virtual Bytes noise() const { return {}; }
    // Writes what the device keeps where --settings-out says (SIGUSR1 and the end of the run).
    virtual void writeSettings() {}
    // True once after each restart of the device (the link may go away with it).
    virtual bool takeRestart() { return false; }
};

// Orders output by due time while keeping the bytes of one packet together on the wire.
class Outbox
{
public:
    explicit Outbox(std::optional<unsigned> splitSeed);
    void add(Bytes bytes, Clock::time_point due);
    std::optional<Clock::time_point> nextDue() const;
    void flush(Link& link, Clock::time_point now);
    std::size_t queuedBytes() const { return m_bytes; }

private:
    struct Pending
    {
        Clock::time_point due;
        Bytes bytes;
        std::vector<std::size_t> cuts; // where a write must stop and pause
        std::size_t sent = 0;
        bool started = false;
    };

    std::deque<Pending> m_queue;
    std::optional<std::mt19937> m_random;
    std::size_t m_bytes = 0;
};

int runSimulator(const Options& options, SimulatedDevice& device, Link& link);

} // namespace devsim
