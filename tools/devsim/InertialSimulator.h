// The inertial kind of quennix-devsim: frames what the client sends, lets the InertialDevice answer,
// and frames its replies and data packets.
#pragma once

#include "tools/devsim/InertialBootloader.h"
#include "tools/devsim/InertialDevice.h"
#include "tools/devsim/Simulator.h"

namespace devsim
{

class InertialSimulator : public SimulatedDevice
{
public:
    explicit InertialSimulator(const Options& options)
        : m_device(options), m_bootloader(options), m_log(options.events.logPath)
    {
    }

    std::vector<Bytes> receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point now) override;
    std::vector<Bytes> due(Clock::time_point now) override;
    std::optional<Clock::time_point> nextDue() const override { return m_device.nextDataTime(); }
    void newClient() override { m_deframer = GyxDeframer(); }
    Bytes noise() const override;

    const InertialDevice& device() const { return m_device; }

private:
    InertialDevice m_device;
    SimulatedBootloader m_bootloader;
    GyxDeframer m_deframer;
    CommandLog m_log;
};

} // namespace devsim
