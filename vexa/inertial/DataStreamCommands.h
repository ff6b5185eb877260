// The GYX commands of data streaming: polls, base rates, message formats and the continuous data
// stream switch of each data class (0x80 sensor, 0x81 GNSS, 0x82 estimation filter). Ids, names, reply
// fields and layouts are the commands' rows of the command table.
//
//   command                  payloads
//   PollImuData (and twins)  00, n, n x (descriptor, 00 00)
//   Get...DataRateBase       -; the reply is a uint16 base rate
//   SensorMessageFormat      get 02 00; save 03 00; set 01, n, n x (descriptor, uint16 decimation)
//   ContinuousDataStream     get 02 sel 00; set 01 sel enable; the reply is sel, enable
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/GyxCmdResponse.h"
#include "vexa/inertial/GyxCommandFamilies.h"
#include "vexa/inertial/GyxReplyPattern.h"
#include "vexa/inertial/GyxTypes.h"
#include "vexa/inertial/InertialTypes.h"

#include <memory>
#include <vector>

namespace vexa
{

// Polls: every field must belong to the command's data class (vexa::Error_NotSupported otherwise).
using PollImuData = GyxPollCommand<GyxTypes::POLL_SENSOR_DATA>;
using PollGnssData = GyxPollCommand<GyxTypes::POLL_GNSS_DATA>;
using PollEstFilterData = GyxPollCommand<GyxTypes::POLL_EF_DATA>;

using GetSensorDataRateBase = GyxDataRateBaseCommand<GyxTypes::GET_SENSOR_RATE_BASE>;
using GetGnssDataRateBase = GyxDataRateBaseCommand<GyxTypes::GET_GNSS_RATE_BASE>;
using GetEstFilterDataRateBase = GyxDataRateBaseCommand<GyxTypes::GET_EF_RATE_BASE>;
// The reader the three base-rate commands share.
using GetDataRateBase = GetSensorDataRateBase;

class GyxMessageFormat
{
public:
    // Entries (descriptor, decimation) of data class `descriptorSet` as channels: a decimation of 0 is 1;
    // base rate 0 gives decimations, a decimation above the base rate seconds, otherwise hertz.
    static GyxChannels readChannels(const GenericGyxCmdResponse& response, uint8_t descriptorSet, uint16_t baseRate);
};

// A message format whose reply is read as channels of its own data class.
template <uint16_t Id> class GyxMessageFormatWithChannels : public GyxMessageFormatCommand<Id>
{
public:
    class Response : public GyxSettingCommand<Id>::Response
    {
    public:
        using GyxSettingCommand<Id>::Response::Response;
        GyxChannels parseData(uint16_t baseRate) const
        {
            return GyxMessageFormat::readChannels(this->result(), GyxTableCommand<Id>::row.dataClass, baseRate);
        }
    };
};

using SensorMessageFormat = GyxMessageFormatWithChannels<GyxTypes::SENSOR_MESSAGE_FORMAT>;
using GnssMessageFormat = GyxMessageFormatWithChannels<GyxTypes::GNSS_MESSAGE_FORMAT>;
using EstFilterMessageFormat = GyxMessageFormatWithChannels<GyxTypes::EF_MESSAGE_FORMAT>;

class ContinuousDataStream : public GyxTableCommand<GyxTypes::CONTINUOUS_DATA_STREAM>
{
public:
    // 0x80 -> 1, 0x81 -> 2, 0x82 -> 3, any other class 0.
    static uint8_t deviceSelector(uint8_t dataClass);
    static ByteStream buildGetCommand(uint8_t dataClass);
    static ByteStream buildSetCommand(bool enable, uint8_t dataClass);
    // True when the reply's second byte is 1.
    static bool getResponseResult(const GenericGyxCmdResponse& response);

    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected, uint8_t dataClass);
        // Only the reply for this data class: at least 2 bytes, the first its device selector.
        ~Response() override { deactivate(); }
        bool matchField(const GyxDataField& field) override;

    private:
        uint8_t m_deviceSelector;
    };
};

} // namespace vexa
