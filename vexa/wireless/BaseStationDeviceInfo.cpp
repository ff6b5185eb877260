/*
 * Keeps the device values behind shared lazy readers, so that copies of the object cause no
 * further reads. Each getter passes its LazyValue to Values::get, which takes the base station's
 * mutex if there is one and then lets the value load itself or return what it has. The two
 * constructors differ only in where the readers come from and whether that mutex exists.
 */
#include "vexa/wireless/BaseStationDeviceInfo.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <mutex>
#include <string>
#include <utility>

namespace vexa
{

struct BaseStationDeviceInfo::Values
{
    // The protocol source takes an argument but a LazyValue reader takes none, so each protocol
    // gets its own reader with the argument fixed. Loading one protocol's tables leaves the
    // other's unread.
    explicit Values(Sources sources, std::recursive_mutex* outerLock)
        : outer(outerLock), firmware(std::move(sources.firmwareVersion)), model(std::move(sources.model)),
          region(std::move(sources.regionCode)),
          zynt([read = sources.protocol] { return read(WirelessTypes::commProtocol_zynt); }),
          zyntPlus([read = sources.protocol] { return read(WirelessTypes::commProtocol_zyntPlus); })
    {
    }

    template <typename T> const T& get(LazyValue<T>& value)
    {
        // Without an outer mutex only the value's own locking applies.
        if (!outer)
            return value.get();
        // The mutex is recursive, so a thread that already holds it, such as one determining the
        // protocol, can ask for a value here.
        std::lock_guard<std::recursive_mutex> lock(*outer);
        return value.get();
    }

    std::recursive_mutex* outer;
    LazyValue<Version> firmware;
    LazyValue<WirelessModels::BaseModel> model;
    LazyValue<WirelessTypes::RegionCode> region;
    LazyValue<WirelessProtocol> zynt;
    LazyValue<WirelessProtocol> zyntPlus;
};

BaseStationDeviceInfo::BaseStationDeviceInfo(BaseStation_Impl& baseStation)
{
    // The readers keep this plain pointer and may run long after construction, so the base station
    // must outlive this object and its copies.
    BaseStation_Impl* base = &baseStation;
    Sources sources{[base] { return base->eepromHelper().readFirmwareVersion(); },
                    [base] { return base->eepromHelper().readModel(); },
                    [base] { return base->eepromHelper().readRegionCode(); },
                    [base](WirelessTypes::CommProtocol protocol) { return base->protocol(protocol); }};
    m_values = std::make_shared<Values>(std::move(sources), &baseStation.protocolMutex());
}

BaseStationDeviceInfo::BaseStationDeviceInfo(Sources sources)
    : m_values(std::make_shared<Values>(std::move(sources), nullptr))
{
}

Version BaseStationDeviceInfo::firmwareVersion() const
{
    return m_values->get(m_values->firmware);
}

WirelessModels::BaseModel BaseStationDeviceInfo::model() const
{
    return m_values->get(m_values->model);
}

WirelessTypes::RegionCode BaseStationDeviceInfo::regionCode() const
{
    return m_values->get(m_values->region);
}

const WirelessProtocol& BaseStationDeviceInfo::protocol(WirelessTypes::CommProtocol protocol) const
{
    switch (protocol)
    {
    case WirelessTypes::commProtocol_zynt:
        return m_values->get(m_values->zynt);
    case WirelessTypes::commProtocol_zyntPlus:
        return m_values->get(m_values->zyntPlus);
    default:
        throw Error("Invalid CommProtocol (" + std::to_string(static_cast<uint32_t>(protocol)) + ")");
    }
}

} // namespace vexa
