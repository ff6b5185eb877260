// The simulated RTK device's modem: the calibration mode (0x6101, guarded by a word the device checks)
// that a modem hard reset (0x0F22) needs, and refusals of the first n commands of an id
// (--nack-first CMD:CODE:N) for every kind.
#pragma once

#include "tools/devsim/GyxFraming.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace devsim
{

struct RtkModemOptions
{
    struct Refusal
    {
        std::uint8_t code = 0;
        unsigned count = 0;
    };
    std::map<std::uint16_t, Refusal> nackFirst;  // command id -> code and how many to refuse
    std::uint32_t calibrationGuard = 0x43414C42; // --calibration-guard: the word 0x6101 must carry
    unsigned refuseCalibrationOff = 0;           // --refuse-calibration-off: the first N "off" requests
};

bool parseRtkModemOption(RtkModemOptions& options, const std::string& option,
                         const std::function<const std::string&()>& value);
std::string rtkModemUsage();

class RtkModem
{
public:
    static constexpr std::uint8_t refused = 3;

    explicit RtkModem(const RtkModemOptions& options);

    bool handles(std::uint16_t id) const { return id == 0x6101 || id == 0x0F22; }
    // The error code of the answer, 0 for an ACK.
    std::uint8_t answer(std::uint16_t id, const Bytes& data);
    // The code of a refusal still due for the command; counts it.
    std::optional<std::uint8_t> takeRefusal(std::uint16_t id);

    bool calibrating() const { return m_calibrating; }
    unsigned resets() const { return m_resets; }

private:
    RtkModemOptions m_options;
    bool m_calibrating = false;
    unsigned m_resets = 0;
};

} // namespace devsim
