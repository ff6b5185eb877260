#include "vexa/wireless/BaseStationEepromHelper.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStationEepromMap.h"
#include "vexa/wireless/BaseStationFeatures.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/WirelessModels.h"
#include "vexa/wireless/WirelessProtocol.h"

#include <cstdio>

namespace vexa
{

namespace
{

constexpr uint16_t unsetWordAAAA = 0xAAAA;
constexpr uint16_t unsetWordFFFF = 0xFFFF;

bool isUnset(uint16_t word)
{
    return word == 0 || word == unsetWordAAAA || word == unsetWordFFFF;
}

// Firmware from which the protocol-version words exist.
const Version firstWithProtocolWords(3, 39, 0);
// Firmware from which the communication protocol can be chosen.
constexpr int32_t firstCommProtocolMajor = 5;

} // namespace

BaseStationEepromHelper::BaseStationEepromHelper(BaseStation_Impl& baseStation) : m_baseStation(baseStation) {}

Value BaseStationEepromHelper::read(const EepromLocation& location)
{
    return m_baseStation.readEeprom(location);
}

void BaseStationEepromHelper::write(const EepromLocation& location, const Value& value)
{
    m_baseStation.writeEeprom(location, value);
}

uint16_t BaseStationEepromHelper::readWord(const EepromLocation& location)
{
    return read(location).as_uint16();
}

Version BaseStationEepromHelper::readFirmwareVersion()
{
    const uint16_t word = readWord(BaseStationEepromMap::FIRMWARE_VER);
    const int32_t major = word >> 8;
    if (major >= 4)
    {
        const int32_t minor = (word & 0xFF) * 65536 + readWord(BaseStationEepromMap::FIRMWARE_VER2);
        return Version(major, minor, 0);
    }
    return Version(major, word & 0xFF, 0);
}

WirelessModels::BaseModel BaseStationEepromHelper::readModel()
{
    const uint16_t model = readWord(BaseStationEepromMap::MODEL_NUMBER);
    if (isUnset(model))
        return WirelessModels::baseFromLegacyModel(readWord(BaseStationEepromMap::LEGACY_MODEL_NUMBER));
    const uint16_t option = readWord(BaseStationEepromMap::MODEL_OPTION);
    return static_cast<WirelessModels::BaseModel>(static_cast<uint32_t>(model) * 10000u + option);
}

std::string BaseStationEepromHelper::readSerial()
{
    uint32_t serial = read(BaseStationEepromMap::SERIAL_ID).as_uint32();
    if (serial == 0 || serial == 0xAAAAAAAAu || serial == 0xFFFFFFFFu)
        serial = readWord(BaseStationEepromMap::LEGACY_SERIAL_ID);
    const uint32_t model = readModel();
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%04u-%05u", model / 10000, model % 10000, serial);
    return text;
}

WirelessTypes::CommProtocol BaseStationEepromHelper::readCommProtocol()
{
    if ((readWord(BaseStationEepromMap::FIRMWARE_VER) >> 8) < firstCommProtocolMajor)
        return WirelessTypes::commProtocol_zynt;
    try
    {
        const uint16_t word = readWord(BaseStationEepromMap::COMM_PROTOCOL);
        return word == 1 || word == 2 ? WirelessTypes::commProtocol_zyntPlus : WirelessTypes::commProtocol_zynt;
    }
    catch (const Error_NotSupported&)
    {
        return WirelessTypes::commProtocol_zynt;
    }
}

void BaseStationEepromHelper::writeCommProtocol(WirelessTypes::CommProtocol protocol)
{
    if ((readWord(BaseStationEepromMap::FIRMWARE_VER) >> 8) >= firstCommProtocolMajor)
    {
        write(BaseStationEepromMap::COMM_PROTOCOL, Value(static_cast<uint16_t>(protocol)));
        return;
    }
    if (!m_baseStation.features()->supportsCommProtocol(protocol))
        throw Error_NotSupported("The Communication Protocol cannot be written to the BaseStation.");
}

Version BaseStationEepromHelper::readProtocolVersion(WirelessTypes::CommProtocol protocol)
{
    const Version firmware = readFirmwareVersion();
    if (firmware < firstWithProtocolWords)
        return WirelessProtocol::asppVersionFromBaseFirmware(firmware);

    uint16_t word = 0;
    try
    {
        word = readWord(protocol == WirelessTypes::commProtocol_zyntPlus ? BaseStationEepromMap::ASPP_VER_ZYNT_PLUS
                                                                         : BaseStationEepromMap::ASPP_VER_ZYNT);
    }
    catch (const Error_NotSupported&)
    {
        word = 0;
    }
    if (!isUnset(word))
        return Version(word >> 8, word & 0xFF, 0);

    switch (protocol)
    {
    case WirelessTypes::commProtocol_zynt:
        return WirelessProtocol::asppVersionFromBaseFirmware(firmware);
    case WirelessTypes::commProtocol_zyntPlus:
        return Version(3, 0, 0);
    default:
        return Version(1, 0, 0);
    }
}

WirelessTypes::RegionCode BaseStationEepromHelper::readRegionCode()
{
    const uint16_t word = readWord(BaseStationEepromMap::REGION_CODE);
    if (word == unsetWordAAAA || word == unsetWordFFFF)
        return WirelessTypes::region_usa;
    if (word == 0xFFFE)
        return WirelessTypes::region_europeanUnion;
    return static_cast<WirelessTypes::RegionCode>(word);
}

} // namespace vexa
