// What one base station's model and firmware support: buttons and analog output ports, beacon status,
// RF sweep modes, radio protocols and transmit powers, and three firmware capabilities the library's own
// EEPROM and configuration code asks. One class per family of models; the factory picks it by model.
//
// The answers come from the copied device information, whose values are read on first use; a read that
// fails passes its error through the answering operation and is tried again next time.
#pragma once

#include "vexa/core/ModelNumbers.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/BaseStationDeviceInfo.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vexa
{

class BaseStationFeatures
{
public:
    using TransmitPowerList = std::vector<WirelessTypes::TransmitPower>;
    using CommProtocolList = std::vector<WirelessTypes::CommProtocol>;

    // The features of the information's model; vexa::Error_NotSupported "The BaseStation model (N) is
    // not supported by VEXA." for a model without a class.
    static std::unique_ptr<BaseStationFeatures> create(const BaseStationDeviceInfo& info);

    // The allowed transmit powers, strongest first.
    static TransmitPowerList transmitPowersForBaseStation(WirelessTypes::RegionCode region,
                                                          WirelessModels::BaseModel model, const Version& firmware,
                                                          WirelessTypes::CommProtocol protocol);

    explicit BaseStationFeatures(const BaseStationDeviceInfo& info);
    virtual ~BaseStationFeatures() = default;

    virtual bool supportsTransmitPower(WirelessTypes::TransmitPower power, WirelessTypes::CommProtocol protocol) const;
    virtual bool supportsCommProtocol(WirelessTypes::CommProtocol protocol) const;
    virtual bool supportsButtons() const;
    virtual bool supportsAnalogPairing() const;
    // The zynt table has the beacon-status command.
    virtual bool supportsBeaconStatus() const;
    virtual bool supportsRfSweepMode() const;
    virtual bool supportsCustomRfSweepMode() const;
    virtual uint8_t buttonCount() const;
    virtual uint8_t analogPortCount() const;
    virtual TransmitPowerList transmitPowersForRegion(WirelessTypes::RegionCode region,
                                                      WirelessTypes::CommProtocol protocol) const;
    virtual TransmitPowerList transmitPowers(WirelessTypes::CommProtocol protocol) const;
    virtual CommProtocolList commProtocols() const;
    virtual WirelessTypes::TransmitPower maxTransmitPower(WirelessTypes::RegionCode region,
                                                          WirelessTypes::CommProtocol protocol) const;
    virtual WirelessTypes::TransmitPower minTransmitPower(WirelessTypes::RegionCode region,
                                                          WirelessTypes::CommProtocol protocol) const;
    // "Transmit Power Level" holds dBm, not a legacy code.
    virtual bool supportsNewTransmitPowers() const;
    // After a configuration: reset the radio rather than cycle the power.
    virtual bool supportsResetRadio() const;
    // EEPROM locations from 1024 on exist.
    virtual bool supportsExtendedEeprom() const;

protected:
    // The firmware is the given version or later.
    bool firmwareAtLeast(const Version& version) const;

    BaseStationDeviceInfo m_info;
};

// The 200-series USB base stations.
class BaseStationFeatures_usb200 : public BaseStationFeatures
{
public:
    using BaseStationFeatures::BaseStationFeatures;
    bool supportsRfSweepMode() const override;
    bool supportsCustomRfSweepMode() const override;
};

class BaseStationFeatures_usb : public BaseStationFeatures
{
public:
    using BaseStationFeatures::BaseStationFeatures;
};

// The only base station with buttons (2) and analog output ports (8).
class BaseStationFeatures_analog : public BaseStationFeatures
{
public:
    using BaseStationFeatures::BaseStationFeatures;
    uint8_t buttonCount() const override;
    uint8_t analogPortCount() const override;
};

class BaseStationFeatures_rs232 : public BaseStationFeatures
{
public:
    using BaseStationFeatures::BaseStationFeatures;
};

// The gateways of the 1000 and 1500 series: no RF sweep.
class BaseStationFeatures_kivo : public BaseStationFeatures
{
public:
    using BaseStationFeatures::BaseStationFeatures;
    bool supportsRfSweepMode() const override;
    bool supportsCustomRfSweepMode() const override;
};

class BaseStationFeatures_kivo2000 : public BaseStationFeatures
{
public:
    using BaseStationFeatures::BaseStationFeatures;
    bool supportsRfSweepMode() const override;
    bool supportsCustomRfSweepMode() const override;
};

} // namespace vexa
