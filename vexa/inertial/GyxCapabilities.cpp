/*
 * Splits a receiver's description at the commas once, at construction; the getters then only
 * return what was kept, and a missing part leaves the member's default.
 */
#include "vexa/inertial/GyxCapabilities.h"

#include "vexa/core/Utils.h"

#include <stdexcept>

namespace vexa
{

GnssReceiverInfo::GnssReceiverInfo(uint8_t id, uint8_t targetDataClass, std::string description)
    : m_id(id), m_targetDataClass(targetDataClass), m_description(std::move(description))
{
    const std::vector<std::string> parts = Utils::tokenize(m_description, ",", true);
    if (!parts.empty())
    {
        std::string module = parts[0];
        Utils::strTrim(module);
        if (!module.empty())
            m_moduleName = module;
    }
    if (parts.size() < 2)
        return;
    std::string firmware = parts[1];
    Utils::strTrim(firmware);
    // A local, so a parse that fails or throws leaves m_firmwareVersion at its default.
    Version version;
    bool found = false;
    try
    {
        found = version.fromString(firmware);
    }
    catch (const std::out_of_range&)
    {
        // A number too large for a version part: no version, as with none at all.
    }
    if (found)
    {
        m_firmwareVersion = version;
        // When a version is found in "FW 1.2.3", the firmware name is the first word, "FW"; a lone
        // "1.2.3" has no name and keeps "Not Found".
        const std::vector<std::string> words = Utils::tokenize(firmware, " ", false);
        if (words.size() >= 2)
            m_firmware = words[0];
    }
    else if (!firmware.empty())
        m_firmware = firmware;
}

} // namespace vexa
