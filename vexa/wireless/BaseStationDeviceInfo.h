// What a base station's features are decided from: its firmware version, model, region and the
// protocol tables of its two radio protocols. Each value is read from the device on first use and kept;
// a read that fails is not kept, so the next use tries again. Copies share the values.
//
// Built on a base station, every first read runs under the base station's protocol mutex, taken before
// the value's own lock (the one lock order of the base station); built on plain functions (tests, tools)
// it reads through them.
#pragma once

#include "vexa/core/LazyValue.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/WirelessProtocol.h"
#include "vexa/wireless/WirelessTypes.h"

#include <functional>
#include <memory>

namespace vexa
{

class BaseStation_Impl;

class BaseStationDeviceInfo
{
public:
    struct Sources
    {
        std::function<Version()> firmwareVersion;
        std::function<WirelessModels::BaseModel()> model;
        std::function<WirelessTypes::RegionCode()> regionCode;
        std::function<WirelessProtocol(WirelessTypes::CommProtocol)> protocol;
    };

    explicit BaseStationDeviceInfo(BaseStation_Impl& baseStation);
    explicit BaseStationDeviceInfo(Sources sources);

    Version firmwareVersion() const;
    WirelessModels::BaseModel model() const;
    WirelessTypes::RegionCode regionCode() const;
    // zynt (0) or zyntPlus (1); any other value: vexa::Error "Invalid CommProtocol (n)".
    const WirelessProtocol& protocol(WirelessTypes::CommProtocol protocol) const;

private:
    struct Values;

    std::shared_ptr<Values> m_values;
};

} // namespace vexa
