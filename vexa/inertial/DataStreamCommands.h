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
#include "vexa/inertial/GyxReplyPattern.h"
#include "vexa/inertial/InertialTypes.h"

#include <memory>
#include <vector>

namespace vexa
{

using GyxChannelFields = std::vector<uint16_t>;

// A poll of one data class; every field must belong to it (vexa::Error_NotSupported otherwise).
class PollImuData
{
public:
    static ByteStream buildCommand(const GyxChannelFields& fields);
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
    };
};

class PollGnssData
{
public:
    static ByteStream buildCommand(const GyxChannelFields& fields);
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
    };
};

class PollEstFilterData
{
public:
    static ByteStream buildCommand(const GyxChannelFields& fields);
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
    };
};

class GetDataRateBase
{
public:
    static uint16_t getResponseResult(const GenericGyxCmdResponse& response);
};

class GetSensorDataRateBase : public GetDataRateBase
{
public:
    static ByteStream buildCommand();
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
    };
};

class GetGnssDataRateBase : public GetDataRateBase
{
public:
    static ByteStream buildCommand();
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
    };
};

class GetEstFilterDataRateBase : public GetDataRateBase
{
public:
    static ByteStream buildCommand();
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
    };
};

class GyxMessageFormat
{
public:
    // Entries (descriptor, decimation) of data class `descriptorSet` as channels: a decimation of 0 is 1;
    // base rate 0 gives decimations, a decimation above the base rate seconds, otherwise hertz.
    static GyxChannels readChannels(const GenericGyxCmdResponse& response, uint8_t descriptorSet, uint16_t baseRate);
};

class SensorMessageFormat
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSaveCommand();
    // Decimation per channel: event and decimation rates as given, hertz and seconds from the base rate.
    static ByteStream buildSetCommand(const GyxChannels& channels, uint16_t baseRate);
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
        GyxChannels parseData(uint16_t baseRate) const
        {
            return GyxMessageFormat::readChannels(result(), 0x80, baseRate);
        }
    };
};

class GnssMessageFormat
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSaveCommand();
    static ByteStream buildSetCommand(const GyxChannels& channels, uint16_t baseRate);
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
        GyxChannels parseData(uint16_t baseRate) const
        {
            return GyxMessageFormat::readChannels(result(), 0x81, baseRate);
        }
    };
};

class EstFilterMessageFormat
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSaveCommand();
    static ByteStream buildSetCommand(const GyxChannels& channels, uint16_t baseRate);
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
        GyxChannels parseData(uint16_t baseRate) const
        {
            return GyxMessageFormat::readChannels(result(), 0x82, baseRate);
        }
    };
};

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
