// The GYX commands of data streaming: polls, base rates, message formats and the continuous data
// stream switch of each data class (0x80 sensor, 0x81 GNSS, 0x82 estimation filter).
//
//   command                  id      payloads                               reply data field
//   PollImuData              0x0C01  00, n, n x (descriptor, 00 00)          none
//   PollGnssData             0x0C02  as 0x0C01                               none
//   PollEstFilterData        0x0C03  as 0x0C01                               none
//   GetSensorDataRateBase    0x0C06  -                                      0x83: uint16 base rate
//   GetGnssDataRateBase      0x0C07  -                                      0x84
//   GetEstFilterDataRateBase 0x0C0B  -                                      0x8A
//   SensorMessageFormat      0x0C08  get 02 00; save 03 00;                 0x80 when asked:
//                                    set 01, n, n x (descriptor, uint16)     n, n x (descriptor, uint16)
//   GnssMessageFormat        0x0C09  as 0x0C08                               0x81
//   EstFilterMessageFormat   0x0C0A  as 0x0C08                               0x82
//   ContinuousDataStream     0x0C11  get 02 sel 00; set 01 sel enable       0x85 when asked: sel, enable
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

namespace GyxCommandTraits
{
struct PollImuData
{
    static constexpr uint16_t id = GyxTypes::POLL_IMU_MESSAGE;
    static constexpr const char* name = "Poll IMU Data";
    static constexpr uint8_t dataClass = GyxTypes::CLASS_AHRS_IMU;
    static constexpr const char* className = "AHRS/IMU";
};
struct PollGnssData
{
    static constexpr uint16_t id = GyxTypes::POLL_GNSS_MESSAGE;
    static constexpr const char* name = "Poll GNSS Data";
    static constexpr uint8_t dataClass = GyxTypes::CLASS_GNSS;
    static constexpr const char* className = "GNSS";
};
struct PollEstFilterData
{
    static constexpr uint16_t id = GyxTypes::POLL_FILTER_MESSAGE;
    static constexpr const char* name = "Poll Estimation Filter Data";
    static constexpr uint8_t dataClass = GyxTypes::CLASS_ESTFILTER;
    static constexpr const char* className = "Estimation Filter";
};
struct GetSensorDataRateBase
{
    static constexpr uint16_t id = GyxTypes::GET_IMU_BASE_RATE;
    static constexpr const char* name = "Get Sensor Data Rate Base";
    static constexpr uint8_t replyDescriptor = 0x83;
};
struct GetGnssDataRateBase
{
    static constexpr uint16_t id = GyxTypes::GET_GNSS_BASE_RATE;
    static constexpr const char* name = "Get GNSS Data Rate Base";
    static constexpr uint8_t replyDescriptor = 0x84;
};
struct GetEstFilterDataRateBase
{
    static constexpr uint16_t id = GyxTypes::GET_FILTER_BASE_RATE;
    static constexpr const char* name = "Get Estimation Filter Data Rate Base";
    static constexpr uint8_t replyDescriptor = 0x8A;
};
struct SensorMessageFormat
{
    static constexpr uint16_t id = GyxTypes::SET_IMU_MESSAGE_FORMAT;
    static constexpr const char* name = "Sensor Message Format";
    static constexpr uint8_t replyDescriptor = 0x80;
    static constexpr uint8_t dataClass = GyxTypes::CLASS_AHRS_IMU;
    static constexpr const char* className = "Sensor";
};
struct GnssMessageFormat
{
    static constexpr uint16_t id = GyxTypes::SET_GNSS_MESSAGE_FORMAT;
    static constexpr const char* name = "GNSS Message Format";
    static constexpr uint8_t replyDescriptor = 0x81;
    static constexpr uint8_t dataClass = GyxTypes::CLASS_GNSS;
    static constexpr const char* className = "GNSS";
};
struct EstFilterMessageFormat
{
    static constexpr uint16_t id = GyxTypes::SET_FILTER_MESSAGE_FORMAT;
    static constexpr const char* name = "Estimation Filter Message Format";
    static constexpr uint8_t replyDescriptor = 0x82;
    static constexpr uint8_t dataClass = GyxTypes::CLASS_ESTFILTER;
    static constexpr const char* className = "Estimation Filter";
};
} // namespace GyxCommandTraits

// Polls: every field must belong to the command's data class (vexa::Error_NotSupported otherwise).
using PollImuData = GyxPollCommand<GyxCommandTraits::PollImuData>;
using PollGnssData = GyxPollCommand<GyxCommandTraits::PollGnssData>;
using PollEstFilterData = GyxPollCommand<GyxCommandTraits::PollEstFilterData>;

using GetSensorDataRateBase = GyxDataRateBaseCommand<GyxCommandTraits::GetSensorDataRateBase>;
using GetGnssDataRateBase = GyxDataRateBaseCommand<GyxCommandTraits::GetGnssDataRateBase>;
using GetEstFilterDataRateBase = GyxDataRateBaseCommand<GyxCommandTraits::GetEstFilterDataRateBase>;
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
template <typename Traits> class GyxMessageFormatWithChannels : public GyxMessageFormatCommand<Traits>
{
public:
    class Response : public GyxSettingCommand<Traits>::Response
    {
    public:
        using GyxSettingCommand<Traits>::Response::Response;
        GyxChannels parseData(uint16_t baseRate) const
        {
            return GyxMessageFormat::readChannels(this->result(), Traits::dataClass, baseRate);
        }
    };
};

using SensorMessageFormat = GyxMessageFormatWithChannels<GyxCommandTraits::SensorMessageFormat>;
using GnssMessageFormat = GyxMessageFormatWithChannels<GyxCommandTraits::GnssMessageFormat>;
using EstFilterMessageFormat = GyxMessageFormatWithChannels<GyxCommandTraits::EstFilterMessageFormat>;

class ContinuousDataStream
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
