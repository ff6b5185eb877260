// A base station's EEPROM words as typed settings: firmware version, model, serial, radio protocol and
// its version, transmit power, region, the buttons and the analog output ports. Every read goes through the base
// station's read by location, so through its cached EEPROM. Words 0, 0xAAAA and 0xFFFF mark a location never written;
// several reads then fall back to older locations or to what the firmware implies.
#pragma once

#include "vexa/core/ModelNumbers.h"
#include "vexa/core/Value.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/BaseStationAnalogPair.h"
#include "vexa/wireless/BaseStationButton.h"
#include "vexa/wireless/EepromLocation.h"
#include "vexa/wireless/WirelessTypes.h"

#include <string>

namespace vexa
{

class BaseStation_Impl;

class BaseStationEepromHelper
{
public:
    explicit BaseStationEepromHelper(BaseStation_Impl& baseStation);

    Value read(const EepromLocation& location);
    void write(const EepromLocation& location, const Value& value);

    // Word 108 (major in the high byte); from major 4 on the minor is the low byte x 65536 + word 110.
    Version readFirmwareVersion();
    // Model Number x 10000 + Model Option; an unset Model Number falls back to the legacy word 112.
    WirelessModels::BaseModel readModel();
    // "MMMM-OOOO-SSSSS": the model's two halves and the serial (word 20 as 32 bits, else legacy 114).
    std::string readSerial();
    // Before firmware 5 always zynt; after it word 1024: 1 or 2 is zyntPlus.
    WirelessTypes::CommProtocol readCommProtocol();
    // Only firmware 5 and later can store a protocol; older firmware refuses one it cannot use.
    void writeCommProtocol(WirelessTypes::CommProtocol protocol);
    // The vexa::Error_NotSupported writeCommProtocol would raise, without writing.
    void checkCommProtocolWritable(WirelessTypes::CommProtocol protocol);
    // Words 124 (zynt) and 126 (zyntPlus) as major.minor; older firmware or unset words: what the firmware
    // implies (zynt) or 3.0.0 (zyntPlus).
    Version readProtocolVersion(WirelessTypes::CommProtocol protocol);
    // 0xAAAA and 0xFFFF read as 0, 0xFFFE as 1.
    WirelessTypes::RegionCode readRegionCode();

    // Word 94 holds dBm from firmware 4.0.0 on, a legacy code before (writing a power without a legacy code
    // to older firmware throws vexa::Error).
    WirelessTypes::TransmitPower readTransmitPower();
    void writeTransmitPower(WirelessTypes::TransmitPower power);
    // The word to store for the power on this base station, or the vexa::Error that writing it would raise.
    int16_t transmitPowerWord(WirelessTypes::TransmitPower power);

    // Buttons 1 and 2; press kind 1 is the long press. vexa::Error_NotSupported "Button Configuration is not
    // supported by this BaseStation." on a model without buttons.
    BaseStationButton readButtonConfig(uint8_t button, uint8_t pressKind);
    void writeButtonConfig(uint8_t button, uint8_t pressKind, const BaseStationButton& config);
    void checkButtonsSupported();

    // vexa::Error_NotSupported "Analog Pairing is not supported by this BaseStation." on a model without
    // analog output ports.
    void checkAnalogPairingSupported();
    BaseStationAnalogPair readAnalogPortConfig(uint8_t port);
    // Channel 255 (no channel) is stored as 0xFFFF.
    void writeAnalogPortConfig(uint8_t port, const BaseStationAnalogPair& pair);

private:
    uint16_t readWord(const EepromLocation& location);

    BaseStation_Impl& m_baseStation;
};

} // namespace vexa
