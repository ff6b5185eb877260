/*
 * Converts between raw EEPROM words and typed settings, holding no state but the reference to the
 * base station. The typed methods go through read and write, and some build on others: the serial
 * needs the model, the protocol version needs the firmware version. Button, analog and transmit
 * power methods ask the features how to act or whether to refuse. The firmware, model and region
 * reads must not do so, because the features are decided from them.
 */
#include "vexa/wireless/BaseStationEepromHelper.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStationEepromMap.h"
#include "vexa/wireless/BaseStationFeatures.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NoValueFloat.h"
#include "vexa/wireless/WirelessModels.h"
#include "vexa/wireless/WirelessProtocol.h"

#include <cmath>
#include <cstdio>

namespace vexa
{

namespace
{

constexpr uint16_t unsetWordAAAA = 0xAAAA;
constexpr uint16_t unsetWordFFFF = 0xFFFF;

// Meant for words where 0 is no real value. The region code has a valid 0 and so makes its own
// comparison.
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
    // From major 4 on the minor spans two words: 0x0402 with a second word of 5 gives 2 x 65536 +
    // 5, so 4.131077.0. Below that the second word is not read, and 0x0327 is simply 3.39.0.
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
    // The option word is left unread in this case, since the legacy word alone yields the whole
    // model.
    if (isUnset(model))
        return WirelessModels::baseFromLegacyModel(readWord(BaseStationEepromMap::LEGACY_MODEL_NUMBER));
    const uint16_t option = readWord(BaseStationEepromMap::MODEL_OPTION);
    // Model 1234 with option 56 becomes 12340056. The cast accepts any number, so the result need
    // not be a named BaseModel.
    return static_cast<WirelessModels::BaseModel>(static_cast<uint32_t>(model) * 10000u + option);
}

std::string BaseStationEepromHelper::readSerial()
{
    uint32_t serial = read(BaseStationEepromMap::SERIAL_ID).as_uint32();
    // The unset patterns are those of a single word, doubled to 32 bits. This fallback is
    // independent of the one in readModel, so either half may come from a legacy word.
    if (serial == 0 || serial == 0xAAAAAAAAu || serial == 0xFFFFFFFFu)
        serial = readWord(BaseStationEepromMap::LEGACY_SERIAL_ID);
    const uint32_t model = readModel();
    char text[40];
    // Model 12340056 with serial 789 gives "1234-0056-00789". The widths are minimums, but even
    // the largest 32-bit values need only 22 characters, well within the buffer.
    std::snprintf(text, sizeof text, "%04u-%04u-%05u", model / 10000, model % 10000, serial);
    return text;
}

WirelessTypes::CommProtocol BaseStationEepromHelper::readCommProtocol()
{
    // Settled by the firmware word alone, so older base stations are never asked for the protocol
    // location.
    if ((readWord(BaseStationEepromMap::FIRMWARE_VER) >> 8) < firstCommProtocolMajor)
        return WirelessTypes::commProtocol_zynt;
    // A location refused as not supported means zynt. Other errors, such as a failed read, still
    // reach the caller instead of passing for a protocol.
    try
    {
        const uint16_t word = readWord(BaseStationEepromMap::COMM_PROTOCOL);
        // Any other word, an unwritten 0xFFFF included, counts as zynt.
        return word == 1 || word == 2 ? WirelessTypes::commProtocol_zyntPlus : WirelessTypes::commProtocol_zynt;
    }
    catch (const Error_NotSupported&)
    {
        return WirelessTypes::commProtocol_zynt;
    }
}

void BaseStationEepromHelper::checkCommProtocolWritable(WirelessTypes::CommProtocol protocol)
{
    // Firmware 5 and later passes without a look at the features. Older firmware passes only for a
    // protocol it supports, and writeCommProtocol then stores nothing.
    if ((readWord(BaseStationEepromMap::FIRMWARE_VER) >> 8) < firstCommProtocolMajor &&
        !m_baseStation.features()->supportsCommProtocol(protocol))
        throw Error_NotSupported("The Communication Protocol cannot be written to the BaseStation.");
}

void BaseStationEepromHelper::writeCommProtocol(WirelessTypes::CommProtocol protocol)
{
    checkCommProtocolWritable(protocol);
    // Older firmware has no word for it: the one protocol it speaks needs nothing stored.
    if ((readWord(BaseStationEepromMap::FIRMWARE_VER) >> 8) >= firstCommProtocolMajor)
        write(BaseStationEepromMap::COMM_PROTOCOL, Value(static_cast<uint16_t>(protocol)));
}

Version BaseStationEepromHelper::readProtocolVersion(WirelessTypes::CommProtocol protocol)
{
    const Version firmware = readFirmwareVersion();
    // Firmware before 3.39.0 gets the same answer for either protocol, as the argument is not
    // looked at yet.
    if (firmware < firstWithProtocolWords)
        return WirelessProtocol::asppVersionFromBaseFirmware(firmware);

    uint16_t word = 0;
    // A refused location is turned into 0, which isUnset recognises, so it takes the same fallback
    // as an unwritten word.
    try
    {
        word = readWord(protocol == WirelessTypes::commProtocol_zyntPlus ? BaseStationEepromMap::ASPP_VER_ZYNT_PLUS
                                                                         : BaseStationEepromMap::ASPP_VER_ZYNT);
    }
    catch (const Error_NotSupported&)
    {
        word = 0;
    }
    // A written word holds major and minor in its two bytes: 0x0302 is 3.2.0.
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

WirelessTypes::TransmitPower BaseStationEepromHelper::readTransmitPower()
{
    // Read as signed because a dBm value can be below zero. The legacy path casts it back to the
    // unsigned code.
    const int16_t stored = read(BaseStationEepromMap::TX_POWER_LEVEL).as_int16();
    if (m_baseStation.features()->supportsNewTransmitPowers())
        return static_cast<WirelessTypes::TransmitPower>(stored);
    return WirelessTypes::legacyToTransmitPower(static_cast<uint16_t>(stored));
}

// Also serves as a dry run: BaseStationConfig::apply calls it and drops the result, so that a
// power without a legacy code is refused before anything is written.
int16_t BaseStationEepromHelper::transmitPowerWord(WirelessTypes::TransmitPower power)
{
    if (m_baseStation.features()->supportsNewTransmitPowers())
        return static_cast<int16_t>(power);
    return static_cast<int16_t>(WirelessTypes::transmitPowerToLegacy(power));
}

void BaseStationEepromHelper::writeTransmitPower(WirelessTypes::TransmitPower power)
{
    write(BaseStationEepromMap::TX_POWER_LEVEL, Value(transmitPowerWord(power)));
}

void BaseStationEepromHelper::checkButtonsSupported()
{
    if (!m_baseStation.features()->supportsButtons())
        throw Error_NotSupported("Button Configuration is not supported by this BaseStation.");
}

BaseStationButton BaseStationEepromHelper::readButtonConfig(uint8_t button, uint8_t pressKind)
{
    checkButtonsSupported();
    const uint16_t node = readWord(BaseStationEepromMap::buttonNodeLocation(button, pressKind));
    const uint16_t command = readWord(BaseStationEepromMap::buttonFunctionLocation(button, pressKind));
    // The command word is cast unchecked, so a word with no matching command comes back as it is
    // stored.
    return BaseStationButton(static_cast<WirelessTypes::BaseStationButtonCmd>(command), node);
}

void BaseStationEepromHelper::writeButtonConfig(uint8_t button, uint8_t pressKind, const BaseStationButton& config)
{
    checkButtonsSupported();
    // Both locations are worked out before the first write, so a button number refused by either
    // lookup changes nothing on the device.
    const EepromLocation function = BaseStationEepromMap::buttonFunctionLocation(button, pressKind);
    const EepromLocation node = BaseStationEepromMap::buttonNodeLocation(button, pressKind);
    write(function, Value(static_cast<uint16_t>(config.command())));
    write(node, Value(config.nodeAddress()));
}

void BaseStationEepromHelper::checkAnalogPairingSupported()
{
    if (!m_baseStation.features()->supportsAnalogPairing())
        throw Error_NotSupported("Analog Pairing is not supported by this BaseStation.");
}

BaseStationAnalogPair BaseStationEepromHelper::readAnalogPortConfig(uint8_t port)
{
    checkAnalogPairingSupported();
    const uint16_t node = readWord(BaseStationEepromMap::analogNodeAddressLocation(port));
    const uint16_t channel = readWord(BaseStationEepromMap::analogNodeChannelLocation(port));
    const float output3v = read(BaseStationEepromMap::analogFloatMaxLocation(port)).as_float();
    const float output0v = read(BaseStationEepromMap::analogFloatMinLocation(port)).as_float();
    // Only the low byte is the channel, so a stored 0xFFFF becomes 255, the no-channel value. The
    // constructor takes the 0 V output before the 3 V one, the reverse of the order read here.
    return BaseStationAnalogPair(node, static_cast<uint8_t>(channel & 0xFF), output0v, output3v);
}

void BaseStationEepromHelper::writeAnalogPortConfig(uint8_t port, const BaseStationAnalogPair& pair)
{
    checkAnalogPairingSupported();
    // Widens no channel from 255 to 0xFFFF so that it looks like an unwritten word; channel 4 is
    // stored as 4.
    const uint16_t channel =
        pair.nodeChannel() == BaseStationAnalogPair::noChannel ? unsetWordFFFF : pair.nodeChannel();
    write(BaseStationEepromMap::analogNodeAddressLocation(port), Value(pair.nodeAddress()));
    write(BaseStationEepromMap::analogNodeChannelLocation(port), Value(channel));
    // An output of no value keeps a stored float that already reads as none (an unwritten 0xFFFF pair among
    // them); a stored number becomes the no-value float, never any other NaN.
    const auto writeOutput = [this](const EepromLocation& location, float value)
    {
        // Ordinary numbers skip this block and are written without reading the location first.
        if (std::isnan(value))
        {
            // Here the stored bits stay as they are and no write is sent. A stored 2.5 fails this
            // test and is replaced by noValueFloat.
            if (std::isnan(read(location).as_float()))
                return;
            value = noValueFloat;
        }
        write(location, Value(value));
    };
    // The maximum location belongs to the 3 V output and the minimum to the 0 V output, matching
    // readAnalogPortConfig.
    writeOutput(BaseStationEepromMap::analogFloatMaxLocation(port), pair.output3v());
    writeOutput(BaseStationEepromMap::analogFloatMinLocation(port), pair.output0v());
}

WirelessTypes::RegionCode BaseStationEepromHelper::readRegionCode()
{
    const uint16_t word = readWord(BaseStationEepromMap::REGION_CODE);
    // A word of 0 needs no test of its own, since the final cast already makes it region_usa.
    if (word == unsetWordAAAA || word == unsetWordFFFF)
        return WirelessTypes::region_usa;
    if (word == 0xFFFE)
        return WirelessTypes::region_europeanUnion;
    // Any remaining word is passed on unchecked, so callers may meet a code that has no named
    // region.
    return static_cast<WirelessTypes::RegionCode>(word);
}

} // namespace vexa
