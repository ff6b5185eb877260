// The inertial kind of quennix-devsim: frames what the client sends, lets the InertialDevice answer,
// and frames its replies and data packets.
#pragma once

#include "tools/devsim/InertialBootloader.h"
#include "tools/devsim/InertialDevice.h"
#include "tools/devsim/Simulator.h"

#include <map>

namespace devsim
{

class InertialSimulator : public SimulatedDevice
{
public:
    explicit InertialSimulator(const Options& options)
        : m_options(options), m_device(options), m_bootloader(options), m_log(options.events.logPath)
    {
    }

    std::vector<Bytes> receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point now) override;
    std::vector<Bytes> due(Clock::time_point now) override;
    std::optional<Clock::time_point> nextDue() const override;
    void newClient() override { m_deframer = GyxDeframer(); }
    Bytes noise() const override;

    const InertialDevice& device() const { return m_device; }

private:
    const Options& m_options;
    InertialDevice m_device;
    SimulatedBootloader m_bootloader;
    GyxDeframer m_deframer;
    CommandLog m_log;
    // Replies the device gives late (a gyro-bias capture, --command-delay), by due time.
    std::multimap<Clock::time_point, Bytes> m_lateReplies;
};

} // namespace devsim
