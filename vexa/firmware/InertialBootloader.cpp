/*
 * Chooses the driver that suits a device's bootloader and keeps what drivers share: cached info
 * records and helpers that parse reply text. The getters decide whether a cached record will do
 * and otherwise call the derived class's read methods. Versions are brought to one three-part
 * form, because create compares them to choose between console and GYX.
 */
#include "vexa/firmware/InertialBootloader.h"

#include "vexa/firmware/BootloaderMenuTexts.h"
#include "vexa/firmware/GyxBootloader.h"
#include "vexa/firmware/YModemBootloader.h"
#include "vexa/inertial/GyxModel.h"

#include <algorithm>
#include <cctype>

namespace
{

namespace texts = vexa::BootloaderMenuTexts;

// The family whose devices always carry the GYX bootloader: nine consecutive base numbers.
constexpr int32_t gyxFamilyFirst = vexa::GyxModels::node_opx_ey7;
constexpr int32_t gyxFamilyLast = vexa::GyxModels::node_opx_pw7_gnss_ins;
// create tests a plain number range, so a shifted model number must stop the build before it
// brings other devices into the family.
static_assert(gyxFamilyLast - gyxFamilyFirst == 8);

// The first console version that may also speak GYX.
const vexa::Version firstGyxConsoleVersion(1, 4, 0);

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

void BootloaderInfo::setCoreFlags()
{
    imuCore = !coreName.empty() && contains(coreName, texts::coreImu);
    navigationCore = !coreName.empty() && (contains(coreName, texts::coreAp1) || contains(coreName, texts::coreNav));
}

std::unique_ptr<InertialBootloader> InertialBootloader::create(vexa::GyxNode& node, const vexa::GyxModel& model)
{
    const int32_t base = model.baseNumber();
    if (base >= gyxFamilyFirst && base <= gyxFamilyLast)
        return std::make_unique<GyxBootloader>(node);

    auto console = std::make_unique<YModemBootloader>(node);
    const BootloaderInfo info = console->getBootloaderInfo(true, 50);
    // A valid version below 1.4.0 settles on the console without a GYX command being sent. A newer
    // version or no valid answer leads to the ping, with the console as the fallback.
    if (info.valid && info.version < firstGyxConsoleVersion)
        return console;

    auto gyx = std::make_unique<GyxBootloader>(node);
    if (gyx->ping())
        return gyx;
    return console;
}

BootloaderInfo InertialBootloader::getBootloaderInfo(bool force, uint32_t timeoutMs)
{
    if (force || !m_bootloaderInfo.valid)
        m_bootloaderInfo = readBootloaderInfo(timeoutMs);
    return m_bootloaderInfo;
}

BootloaderDeviceInfo InertialBootloader::getDeviceInfo()
{
    // The serial number marks the record as read, so while it is empty the device is asked on
    // every call.
    if (m_deviceInfo.serialNumber.empty())
        m_deviceInfo = readDeviceInfo();
    return m_deviceInfo;
}

vexa::Version InertialBootloader::parseVersionText(const std::string& text)
{
    if (text.empty())
        return {};
    const auto parts = std::count(text.begin(), text.end(), '.') + 1;
    // Text before the first digit is skipped, so "v1.4.2" parses as 1.4.2.
    const auto digit =
        std::find_if(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    vexa::Version parsed;
    if (digit == text.end() || !parsed.fromString(std::string(digit, text.end())))
        return {};
    if (parts >= 3)
        return parsed;
    // A shorter version is placed under major 1: "4.1" becomes 1.4.1 and so compares as newer than
    // 1.4.0.
    return {1, parsed.majorPart(), parsed.minorPart()};
}

std::string InertialBootloader::nextWord(const std::string& text, std::size_t position)
{
    std::size_t start = position;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
    {
        // A line break before any word means the label has no value, and the next line's text must
        // not be taken for it.
        if (text[start] == '\r' || text[start] == '\n')
            return {};
        ++start;
    }
    std::size_t end = start;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    // A position at the end of the text gives an empty word; one beyond it makes substr throw.
    return text.substr(start, end - start);
}
