// The inertial kind of quennix-devsim: frames what the client sends, lets the InertialDevice answer,
// and frames its replies and data packets.
#pragma once

#include "tools/devsim/InertialBootloader.h"
#include "tools/devsim/InertialDevice.h"
#include "tools/devsim/InertialReceivers.h"
#include "tools/devsim/Simulator.h"

#include <map>
#include <optional>
#include <utility>

namespace devsim
{

class InertialSimulator : public SimulatedDevice
{
public:
    explicit InertialSimulator(const Options& options)
        : m_options(options), m_device(options), m_bootloader(options), m_receivers(options.processors.receivers),
          m_log(options.events.logPath), m_inputLog(options.events.inputLogPath)
    {
    }

    std::vector<Bytes> receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point now) override;
    std::vector<Bytes> due(Clock::time_point now) override;
    std::optional<Clock::time_point> nextDue() const override;
    void newClient() override { m_deframer = GyxDeframer(); }
    void clientBaudRate(std::uint32_t rate) override { m_clientRate = rate; }
    Bytes noise() const override;
    void writeSettings() override;
    bool takeRestart() override { return m_bootloader.takeRestarted(); }

    const InertialDevice& device() const { return m_device; }

private:
    const Options& m_options;
    InertialDevice m_device;
    SimulatedBootloader m_bootloader;
    SimulatedReceivers m_receivers;
    GyxDeframer m_deframer;
    CommandLog m_log;
    // What arrives that is no command (passed-through text) shows only here.
    CommandLog m_inputLog;
    // Replies the device gives late (a gyro-bias capture, --command-delay), by due time.
    std::multimap<Clock::time_point, Bytes> m_lateReplies;

    // The port's rate on a pseudo-terminal. Until a command changes the rate the device takes the line at
    // whatever rate the client opened it; from then on it reads only bytes sent at its own rate and drops
    // the rest, as a UART at another rate would garble them. A change takes effect a while after the
    // acknowledgement, which leaves at the old rate:
    //   any rate --(rate command, switchRate)--> rate R --(rate command)--> rate R' ...
    void switchRate(Clock::time_point now);
    // What the client set the terminal to; none on TCP.
    std::optional<std::uint32_t> m_clientRate;
    // None: any rate.
    std::optional<std::uint32_t> m_portRate;
    // When the port takes which rate.
    std::optional<std::pair<Clock::time_point, std::uint32_t>> m_rateSwitch;
};

} // namespace devsim
