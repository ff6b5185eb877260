/*
 * Reads the options that give a communication mode its own firmware number or refuse it, and
 * answers from them later. parseProcessorModeOption fills the refused set and the firmware map,
 * and ProcessorModes consults these in refusal and firmware.
 */
#include "tools/devsim/ProcessorModes.h"

#include "tools/devsim/OptionNumber.h"

#include <stdexcept>

namespace devsim
{

bool parseProcessorModeOption(ProcessorModeOptions& options, const std::string& option,
                              const std::function<const std::string&()>& value)
{
    if (option == "--refuse-mode")
    {
        options.refused.insert(static_cast<std::uint8_t>(parseOptionNumber(value(), option, 255)));
        return true;
    }
    // Receiver options are offered on before the last name is tested; false tells the caller to
    // try its next parser.
    if (parseReceiverOption(options.receivers, option, value))
        return true;
    if (option != "--mode-firmware")
        return false;
    const std::string& text = value();
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw std::invalid_argument("--mode-firmware takes MODE:FIRMWARE, for example 2:1300");
    const auto mode = static_cast<std::uint8_t>(parseOptionNumber(text.substr(0, colon), option, 255));
    options.firmware[mode] = static_cast<std::uint16_t>(parseOptionNumber(text.substr(colon + 1), option, 65535));
    return true;
}

std::string processorModeUsage()
{
    return std::string(
               "processor options:\n"
               "  --mode-firmware MODE:N  the device information reports firmware N in communication mode MODE\n"
               "  --refuse-mode MODE      refuse switching to communication mode MODE (0x7F10)\n") +
           receiverUsage();
}

std::uint16_t ProcessorModes::firmware(std::uint8_t mode, std::uint16_t main) const
{
    // m_flashed outranks --mode-firmware, and main is the fallback. After "2:1300", mode 2 reads
    // 1300 unless m_flashed has an entry for it.
    if (const auto flashed = m_flashed.find(mode); flashed != m_flashed.end())
        return flashed->second;
    const auto found = m_options.firmware.find(mode);
    return found == m_options.firmware.end() ? main : found->second;
}

// The size is tested before the bytes are read, so shorter data yields nullopt. With
// "--refuse-mode 2", data 1, 2 for 0x7F10 yields refusedCode.
std::optional<std::uint8_t> ProcessorModes::refusal(std::uint16_t id, const Bytes& data) const
{
    // A write: selector 1, then the mode.
    if (id != 0x7F10 || data.size() < 2 || data[0] != 1 || m_options.refused.count(data[1]) == 0)
        return std::nullopt;
    return refusedCode;
}

} // namespace devsim
