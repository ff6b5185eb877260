/*
 * Collects optional base station settings in memory, checks them against what the model supports
 * and sends the set ones to the EEPROM helper. The setters store whatever they are given, so a
 * wrong button, port or protocol shows up only in verify. apply calls verify itself, then runs the
 * helper's and the map's own checks, and only then starts writing, so callers need verify only to
 * see the issues without an exception. An unset option is neither checked nor written.
 */
#include "vexa/wireless/BaseStationConfig.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStationEepromMap.h"
#include "vexa/wireless/BaseStationFeatures.h"

#include <string>

namespace vexa
{

namespace
{

// Returns a reference into the optional, valid while that optional keeps its value; the getters
// copy it out at once. The name goes into the message, as in "The Transmit Power option has not
// been set".
template <typename T> const T& valueOf(const std::optional<T>& option, const char* name)
{
    if (!option)
        throw Error_NoData(std::string("The ") + name + " option has not been set");
    return *option;
}

// Press kind handed to the map and the helper for short presses, the counterpart of
// BaseStationEepromMap::longPress.
constexpr uint8_t shortPress = 0;

} // namespace

WirelessTypes::TransmitPower BaseStationConfig::transmitPower() const
{
    return valueOf(m_transmitPower, "Transmit Power");
}

void BaseStationConfig::transmitPower(WirelessTypes::TransmitPower power)
{
    // A second call replaces the value. The class has no call that unsets an option again, so once
    // set it is checked and written by each later apply.
    m_transmitPower = power;
}

WirelessTypes::CommProtocol BaseStationConfig::commProtocol() const
{
    return valueOf(m_commProtocol, "Communication Protocol");
}

void BaseStationConfig::commProtocol(WirelessTypes::CommProtocol protocol)
{
    m_commProtocol = protocol;
}

bool BaseStationConfig::analogPairingEnable() const
{
    return valueOf(m_analogPairingEnable, "Analog Pairing Enable");
}

void BaseStationConfig::analogPairingEnable(bool enable)
{
    m_analogPairingEnable = enable;
}

uint16_t BaseStationConfig::analogTimeoutTime() const
{
    return valueOf(m_analogTimeoutTime, "Analog Timeout Time");
}

void BaseStationConfig::analogTimeoutTime(uint16_t seconds)
{
    m_analogTimeoutTime = seconds;
}

float BaseStationConfig::analogTimeoutVoltage() const
{
    return valueOf(m_analogTimeoutVoltage, "Analog Timeout Voltage");
}

void BaseStationConfig::analogTimeoutVoltage(float voltage)
{
    m_analogTimeoutVoltage = voltage;
}

bool BaseStationConfig::analogExceedanceEnable() const
{
    return valueOf(m_analogExceedanceEnable, "Analog Exceedance Enable");
}

void BaseStationConfig::analogExceedanceEnable(bool enable)
{
    m_analogExceedanceEnable = enable;
}

void BaseStationConfig::buttonLongPress(uint8_t button, const BaseStationButton& action)
{
    // insert_or_assign lets the last call for a button win, where a plain insert would keep the
    // first. The number is not checked here: button 0 is stored and becomes an issue in verify.
    m_buttonLongPress.insert_or_assign(button, action);
}

void BaseStationConfig::buttonShortPress(uint8_t button, const BaseStationButton& action)
{
    m_buttonShortPress.insert_or_assign(button, action);
}

void BaseStationConfig::analogPairing(uint8_t port, const BaseStationAnalogPair& pair)
{
    m_analogPairing.insert_or_assign(port, pair);
}

bool BaseStationConfig::verify(const BaseStationFeatures& features, BaseStationEepromHelper& eeprom,
                               ConfigIssues& issues) const
{
    // The result is read off the list at the end, so issues left from an earlier run would make a
    // good configuration fail.
    issues.clear();

    // Features are asked about buttons only when an entry exists, so a configuration without any
    // passes on a model that has no buttons.
    if (!m_buttonLongPress.empty() || !m_buttonShortPress.empty())
    {
        if (!features.supportsButtons())
            issues.emplace_back(ConfigIssue::BUTTON, "Buttons are not supported by this BaseStation.");
        else
        {
            // Valid numbers run from 1 to count. With a count of 2, buttons 0 and 3 are each
            // reported, and a bad number present in both maps is reported twice, once for each
            // kind of press.
            const uint8_t count = features.buttonCount();
            for (const Buttons* buttons : {&m_buttonLongPress, &m_buttonShortPress})
                for (const auto& [button, action] : *buttons)
                    if (button == 0 || button > count)
                        issues.emplace_back(ConfigIssue::BUTTON, "Button " + std::to_string(button) +
                                                                     " is not supported by this BaseStation.");
        }
    }

    // With support, only the port numbers are checked, not the values of the four analog options.
    // Without it, one issue covers everything analog that was set. What counts is that an option
    // holds a value, so analogPairingEnable(false) is also an issue there.
    if (features.supportsAnalogPairing())
    {
        const uint8_t count = features.analogPortCount();
        for (const auto& [port, pair] : m_analogPairing)
            if (port == 0 || port > count)
                issues.emplace_back(ConfigIssue::ANALOG_PAIR,
                                    "Analog Port " + std::to_string(port) + " is not supported by this BaseStation.");
    }
    else if (m_analogPairingEnable || m_analogTimeoutTime || m_analogTimeoutVoltage || m_analogExceedanceEnable ||
             !m_analogPairing.empty())
        issues.emplace_back(ConfigIssue::ANALOG_PAIR, "Analog Pairing is not supported by this BaseStation.");

    if (m_commProtocol && !features.supportsCommProtocol(*m_commProtocol))
        issues.emplace_back(ConfigIssue::COMM_PROTOCOL,
                            "The Communication Protocol is not supported by this BaseStation.");

    // The allowed power depends on the protocol, so changing either one means checking the pair.
    // The half that was not set is read from the EEPROM: setting only the protocol can therefore
    // give a transmit power issue about the stored power. That read may go to the device, and an
    // exception from it leaves verify.
    if (m_transmitPower || m_commProtocol)
    {
        const WirelessTypes::CommProtocol protocol = m_commProtocol ? *m_commProtocol : eeprom.readCommProtocol();
        const WirelessTypes::TransmitPower power = m_transmitPower ? *m_transmitPower : eeprom.readTransmitPower();
        if (!features.supportsTransmitPower(power, protocol))
            issues.emplace_back(ConfigIssue::TRANSMIT_POWER, "The Transmit Power is not supported by this "
                                                             "BaseStation, for the current Communication Protocol.");
    }

    return issues.empty();
}

void BaseStationConfig::apply(const BaseStationFeatures& features, BaseStationEepromHelper& eeprom) const
{
    ConfigIssues issues;
    // Checks the whole configuration first; with a single issue nothing is written and the
    // exception carries the full list.
    if (!verify(features, eeprom, issues))
        throw Error_InvalidConfig(issues);

    // Everything a write below could refuse, before the first write.
    if (m_transmitPower)
        eeprom.transmitPowerWord(*m_transmitPower);
    // writeCommProtocol makes this same check, but by then the transmit power would already be
    // stored.
    if (m_commProtocol)
        eeprom.checkCommProtocolWritable(*m_commProtocol);
    if (!m_buttonLongPress.empty() || !m_buttonShortPress.empty())
        eeprom.checkButtonsSupported();
    // The returned location is dropped. The call is made for the refusal it may raise, using the
    // same press kind as the write further down.
    for (const auto& [button, action] : m_buttonLongPress)
        BaseStationEepromMap::buttonNodeLocation(button, BaseStationEepromMap::longPress);
    for (const auto& [button, action] : m_buttonShortPress)
        BaseStationEepromMap::buttonNodeLocation(button, shortPress);
    if (m_analogPairingEnable || m_analogTimeoutTime || m_analogTimeoutVoltage || m_analogExceedanceEnable ||
        !m_analogPairing.empty())
        eeprom.checkAnalogPairingSupported();
    for (const auto& [port, pair] : m_analogPairing)
        BaseStationEepromMap::analogNodeAddressLocation(port);

    // The writes are separate and nothing is rolled back: an exception from one skips all those
    // after it.
    if (m_transmitPower)
        eeprom.writeTransmitPower(*m_transmitPower);
    if (m_commProtocol)
        eeprom.writeCommProtocol(*m_commProtocol);
    for (const auto& [button, action] : m_buttonLongPress)
        eeprom.writeButtonConfig(button, BaseStationEepromMap::longPress, action);
    for (const auto& [button, action] : m_buttonShortPress)
        eeprom.writeButtonConfig(button, shortPress, action);
    // The flag is stored as a 16-bit word, 1 for true and 0 for false. A set false is written too,
    // which is how pairing gets switched off.
    if (m_analogPairingEnable)
        eeprom.write(BaseStationEepromMap::ANALOG_PAIRING_ENABLE, Value(static_cast<uint16_t>(*m_analogPairingEnable)));
    if (m_analogTimeoutTime)
        eeprom.write(BaseStationEepromMap::ANALOG_TIMEOUT_TIME, Value(*m_analogTimeoutTime));
    if (m_analogTimeoutVoltage)
        eeprom.write(BaseStationEepromMap::ANALOG_TIMEOUT_VOLTAGE, Value(*m_analogTimeoutVoltage));
    if (m_analogExceedanceEnable)
        eeprom.write(BaseStationEepromMap::ANALOG_EXCEED_ENABLE,
                     Value(static_cast<uint16_t>(*m_analogExceedanceEnable)));
    for (const auto& [port, pair] : m_analogPairing)
        eeprom.writeAnalogPortConfig(port, pair);
}

} // namespace vexa
