// The simulated inertial device's estimation-filter mounting, aiding and GNSS settings and the filter's
// actions: settings stored per instance (a data field, an aiding source, a receiver, an aiding frame)
// under a key of one or two bytes, with factory values (a second set with --second-values), saved,
// loaded and reset per command and with everything else through 0x0C30; the filter actions (reset,
// initial attitude and heading, run, tare) and the aiding measurements, which are acknowledged.
//
// Payload lengths and checks are the simulator's own reading of the protocol description.
#pragma once

#include "tools/devsim/GyxFraming.h"
#include "tools/devsim/InertialSettings.h"
#include "tools/devsim/Options.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace devsim
{

class InertialSettingsSurface
{
public:
    using Answer = InertialSettings::Answer;
    struct Rule;

    explicit InertialSettingsSurface(const Options& options);

    bool handles(std::uint16_t id) const;
    // The commands of this class the device lists.
    std::vector<std::uint16_t> commandIds() const;
    Answer answer(std::uint16_t id, const Bytes& data);

    void saveStartup() { m_startup = m_current; }
    void loadStartup() { m_current = m_startup; }
    void loadDefaults() { m_current = m_defaults; }
    // A settings-dump line per stored setting and instance (settingLine).
    void dumpSettings(std::vector<std::string>& lines) const;

    // How long the device takes to answer this command packet: the command's --command-delay (0 when
    // none), after the sampling time for a gyro-bias capture.
    static std::chrono::milliseconds replyDelay(const Options& options, const GyxPacket& command);

private:
    using Store = std::map<std::uint16_t, std::map<Bytes, Bytes>>; // id -> key -> value

    Answer setting(const Rule& rule, const Bytes& data);
    bool refusedInstance(const Rule& rule, const Bytes& key) const;

    const Options& m_options;
    Store m_current;
    Store m_startup;
    Store m_defaults;
};

} // namespace devsim
