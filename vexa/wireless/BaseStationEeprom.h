// A base station's own EEPROM, reached through its EEPROM commands, with the cache of Eeprom.
//
// Rules beyond the cache:
//   - locations from 1024 on exist only where the features say so (firmware 4.0.0 and later);
//   - 1030 is always read from the device; 90, 250, 1024 and 1030 are always written;
//   - a device read or write holds the base station's protocol mutex, then this EEPROM's mutex, for
//     its whole run (the protocol determination reads the EEPROM under the protocol mutex, so that is
//     the one order). A write forgets the word before it is sent and stores it only once the base
//     station has acknowledged it, so a concurrent read cannot keep the old word.
#pragma once

#include "vexa/wireless/Eeprom.h"

namespace vexa
{

class BaseStation_Impl;

class BaseStationEeprom : public Eeprom
{
public:
    static constexpr uint8_t defaultRetries = 2;

    explicit BaseStationEeprom(BaseStation_Impl& baseStation);

    bool updateCacheFromDevice(uint16_t location) override;
    uint16_t readEeprom(uint16_t location) override;
    void writeEeprom(uint16_t location, uint16_t value) override;

private:
    void checkExtendedRange(uint16_t location);

    BaseStation_Impl& m_baseStation;
};

} // namespace vexa
