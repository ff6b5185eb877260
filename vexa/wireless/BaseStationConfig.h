// A pending change to a base station's own settings: transmit power, radio protocol, what its buttons do,
// and the analog output ports that mirror node channels. It holds only what the caller set; verify checks it
// against the model's features, apply writes it through the EEPROM helper (the base station's applyConfig
// then makes it take effect). Buttons and ports are numbered from 1.
#pragma once

#include "vexa/core/ConfigIssue.h"
#include "vexa/wireless/BaseStationAnalogPair.h"
#include "vexa/wireless/BaseStationButton.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <map>
#include <optional>

namespace vexa
{

class BaseStationEepromHelper;
class BaseStationFeatures;

class BaseStationConfig
{
public:
    using Buttons = std::map<uint8_t, BaseStationButton>;
    using AnalogPairs = std::map<uint8_t, BaseStationAnalogPair>;

    // Getters of an unset option throw vexa::Error_NoData "The <name> option has not been set".
    WirelessTypes::TransmitPower transmitPower() const;
    void transmitPower(WirelessTypes::TransmitPower power);
    WirelessTypes::CommProtocol commProtocol() const;
    void commProtocol(WirelessTypes::CommProtocol protocol);
    bool analogPairingEnable() const;
    void analogPairingEnable(bool enable);
    uint16_t analogTimeoutTime() const;
    void analogTimeoutTime(uint16_t seconds);
    float analogTimeoutVoltage() const;
    void analogTimeoutVoltage(float voltage);
    bool analogExceedanceEnable() const;
    void analogExceedanceEnable(bool enable);

    // Insert or replace the entry of that button or port.
    void buttonLongPress(uint8_t button, const BaseStationButton& action);
    void buttonShortPress(uint8_t button, const BaseStationButton& action);
    void analogPairing(uint8_t port, const BaseStationAnalogPair& pair);
    const Buttons& buttonLongPress() const { return m_buttonLongPress; }
    const Buttons& buttonShortPress() const { return m_buttonShortPress; }
    const AnalogPairs& analogPairing() const { return m_analogPairing; }

    // Clears `issues`, then lists every problem (buttons, analog ports, radio protocol, transmit power, in
    // that order); true when there is none.
    bool verify(const BaseStationFeatures& features, BaseStationEepromHelper& eeprom, ConfigIssues& issues) const;
    // Verifies (vexa::Error_InvalidConfig with the issues), then writes every set option: transmit power,
    // radio protocol, long-press then short-press buttons, the four analog options, the analog ports. What
    // a write could refuse is checked before the first write, so a refused option leaves the device as it
    // was; a communication failure mid-way keeps the writes made before it.
    void apply(const BaseStationFeatures& features, BaseStationEepromHelper& eeprom) const;

private:
    std::optional<WirelessTypes::TransmitPower> m_transmitPower;
    std::optional<WirelessTypes::CommProtocol> m_commProtocol;
    Buttons m_buttonLongPress;
    Buttons m_buttonShortPress;
    AnalogPairs m_analogPairing;
    std::optional<bool> m_analogPairingEnable;
    std::optional<uint16_t> m_analogTimeoutTime;
    std::optional<float> m_analogTimeoutVoltage;
    std::optional<bool> m_analogExceedanceEnable;
};

} // namespace vexa
