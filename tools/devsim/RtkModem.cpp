/*
 * Turns command-line options into modem settings and plays the calibration mode that a modem reset
 * depends on. The modem keeps its own copy of the options, and the refusal counters run down in
 * that copy, so the caller's set stays as parsed. takeRefusal looks only at the per-command table,
 * while answer judges the guard word, the switch and the current mode.
 */
#include "tools/devsim/RtkModem.h"

#include "tools/devsim/OptionNumber.h"

#include <stdexcept>

namespace devsim
{

bool parseRtkModemOption(RtkModemOptions& options, const std::string& option,
                         const std::function<const std::string&()>& value)
{
    if (option == "--calibration-guard")
    {
        options.calibrationGuard = static_cast<std::uint32_t>(parseOptionNumber(value(), option, 0xFFFFFFFFul));
        return true;
    }
    if (option == "--refuse-calibration-off")
    {
        options.refuseCalibrationOff = static_cast<unsigned>(parseOptionNumber(value(), option, 1000000));
        return true;
    }
    if (option != "--nack-first")
        return false;
    const std::string& text = value();
    const std::size_t first = text.find(':');
    // With no first colon the search must not run: npos + 1 wraps to 0 and would start over.
    // second then stays npos, so one test catches either missing colon.
    const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos)
        throw std::invalid_argument("--nack-first takes COMMAND:CODE:N, for example 0x6101:3:2");
    const auto command = static_cast<std::uint16_t>(parseOptionNumber(text.substr(0, first), option, 0xFFFF));
    // 0x6101:3:2 has its colons at 6 and 8, giving code 3 and count 2. Naming a command again
    // overwrites its entry.
    RtkModemOptions::Refusal& refusal = options.nackFirst[command];
    refusal.code =
        static_cast<std::uint8_t>(parseOptionNumber(text.substr(first + 1, second - first - 1), option, 255));
    refusal.count = static_cast<unsigned>(parseOptionNumber(text.substr(second + 1), option, 1000000));
    return true;
}

std::string rtkModemUsage()
{
    return "rtk modem options:\n"
           "  --nack-first CMD:CODE:N  refuse the first N commands CMD with error code CODE (any kind)\n"
           "  --calibration-guard WORD the word 0x6101 (calibration on/off) must carry; 0x0F22 (modem\n"
           "                           reset) is refused outside calibration mode\n"
           "  --refuse-calibration-off N  refuse the first N requests to leave calibration mode (0x6101)\n";
}

RtkModem::RtkModem(const RtkModemOptions& options) : m_options(options) {}

std::optional<std::uint8_t> RtkModem::takeRefusal(std::uint16_t id)
{
    const auto found = m_options.nackFirst.find(id);
    if (found == m_options.nackFirst.end() || found->second.count == 0)
        return std::nullopt;
    --found->second.count;
    return found->second.code;
}

// Any id but 0x0F22 is taken as 0x6101, so the id must have passed handles.
std::uint8_t RtkModem::answer(std::uint16_t id, const Bytes& data)
{
    if (id == 0x0F22)
    {
        if (!m_calibrating)
            return refused;
        ++m_resets;
        return 0;
    }
    // Guard (32 bits), on/off, a zero byte, four zero bytes.
    if (data.size() != 10)
        return refused;
    // Big-endian: 43 41 4C 42 gives 0x43414C42. Widening first keeps a high top byte out of int's
    // sign bit.
    const std::uint32_t guard =
        (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) | (std::uint32_t{data[2]} << 8) | data[3];
    if (guard != m_options.calibrationGuard || data[4] > 1)
        return refused;
    // Only an off request with the right guard uses up a refusal; calibration stays on, so resets
    // still work.
    if (data[4] == 0 && m_options.refuseCalibrationOff > 0)
    {
        --m_options.refuseCalibrationOff;
        return refused;
    }
    m_calibrating = data[4] == 1;
    return 0;
}

} // namespace devsim
