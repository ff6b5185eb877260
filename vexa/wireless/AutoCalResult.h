// What the node's calibration commands report, and what the caller asks of a shunt calibration. The
// auto-calibration results are filled from the info bytes of the node's final reply (numbers big-endian,
// floats single precision); info bytes of the wrong length leave a result at its defaults apart from the
// completion flag.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>

namespace vexa
{

class AutoBalanceResult
{
public:
    WirelessTypes::AutoBalanceErrorFlag errorCode() const { return m_errorCode; }
    void errorCode(WirelessTypes::AutoBalanceErrorFlag code) { m_errorCode = code; }
    float percentAchieved() const { return m_percentAchieved; }
    void percentAchieved(float percent) { m_percentAchieved = percent; }
    uint16_t hardwareOffset() const { return m_hardwareOffset; }
    void hardwareOffset(uint16_t offset) { m_hardwareOffset = offset; }

private:
    WirelessTypes::AutoBalanceErrorFlag m_errorCode = WirelessTypes::autoBalanceError_notComplete;
    float m_percentAchieved = 0.0f;
    uint16_t m_hardwareOffset = 0;
};

class AutoCalResult
{
public:
    virtual ~AutoCalResult() = default;

    WirelessTypes::AutoCalCompletionFlag completionFlag() const { return m_completionFlag; }
    void completionFlag(WirelessTypes::AutoCalCompletionFlag flag) { m_completionFlag = flag; }
    virtual void parse(const ByteStream& infoBytes) = 0;

private:
    WirelessTypes::AutoCalCompletionFlag m_completionFlag = WirelessTypes::autoCalCompletion_notComplete;
};

class AutoCalResult_nimbo : public AutoCalResult
{
public:
    static constexpr uint32_t infoSize = 19;

    WirelessTypes::AutoCalErrorFlag errorFlagCh1() const { return m_errorFlagCh1; }
    WirelessTypes::AutoCalErrorFlag errorFlagCh2() const { return m_errorFlagCh2; }
    WirelessTypes::AutoCalErrorFlag errorFlagCh3() const { return m_errorFlagCh3; }
    float offsetCh1() const { return m_offsetCh1; }
    float offsetCh2() const { return m_offsetCh2; }
    float offsetCh3() const { return m_offsetCh3; }
    float temperature() const { return m_temperature; }

    // Fewer than 19 bytes change nothing; bytes after the 19th are ignored.
    void parse(const ByteStream& infoBytes) override;

private:
    WirelessTypes::AutoCalErrorFlag m_errorFlagCh1 = WirelessTypes::autoCalError_none;
    WirelessTypes::AutoCalErrorFlag m_errorFlagCh2 = WirelessTypes::autoCalError_none;
    WirelessTypes::AutoCalErrorFlag m_errorFlagCh3 = WirelessTypes::autoCalError_none;
    float m_offsetCh1 = 0.0f;
    float m_offsetCh2 = 0.0f;
    float m_offsetCh3 = 0.0f;
    float m_temperature = 0.0f;
};

class AutoCalResult_nimbo201 : public AutoCalResult
{
public:
    static constexpr uint32_t infoSize = 31;

    WirelessTypes::AutoCalErrorFlag errorFlagCh1() const { return m_errorFlagCh1; }
    WirelessTypes::AutoCalErrorFlag errorFlagCh2() const { return m_errorFlagCh2; }
    WirelessTypes::AutoCalErrorFlag errorFlagCh3() const { return m_errorFlagCh3; }
    float slopeCh1() const { return m_slopeCh1; }
    float offsetCh1() const { return m_offsetCh1; }
    float slopeCh2() const { return m_slopeCh2; }
    float offsetCh2() const { return m_offsetCh2; }
    float slopeCh3() const { return m_slopeCh3; }
    float offsetCh3() const { return m_offsetCh3; }
    float temperature() const { return m_temperature; }

    // Fewer than 31 bytes change nothing.
    void parse(const ByteStream& infoBytes) override;

private:
    WirelessTypes::AutoCalErrorFlag m_errorFlagCh1 = WirelessTypes::autoCalError_none;
    WirelessTypes::AutoCalErrorFlag m_errorFlagCh2 = WirelessTypes::autoCalError_none;
    WirelessTypes::AutoCalErrorFlag m_errorFlagCh3 = WirelessTypes::autoCalError_none;
    float m_slopeCh1 = 0.0f;
    float m_offsetCh1 = 0.0f;
    float m_slopeCh2 = 0.0f;
    float m_offsetCh2 = 0.0f;
    float m_slopeCh3 = 0.0f;
    float m_offsetCh3 = 0.0f;
    float m_temperature = 0.0f;
};

class AutoShuntCalResult : public AutoCalResult
{
public:
    static constexpr uint32_t infoSize = 34;

    WirelessTypes::AutoCalErrorFlag errorFlag() const { return m_errorFlag; }
    float slope() const { return m_slope; }
    float offset() const { return m_offset; }
    float baseMin() const { return m_baseMin; }
    float baseMax() const { return m_baseMax; }
    float baseMedian() const { return m_baseMedian; }
    float shuntMin() const { return m_shuntMin; }
    float shuntMax() const { return m_shuntMax; }
    float shuntMedian() const { return m_shuntMedian; }

    // Exactly 34 bytes, the first the channel number; any other length changes nothing.
    void parse(const ByteStream& infoBytes) override;

private:
    WirelessTypes::AutoCalErrorFlag m_errorFlag = WirelessTypes::autoCalError_none;
    float m_slope = 1.0f;
    float m_offset = 0.0f;
    float m_baseMin = 0.0f;
    float m_baseMax = 0.0f;
    float m_baseMedian = 0.0f;
    float m_shuntMin = 0.0f;
    float m_shuntMax = 0.0f;
    float m_shuntMedian = 0.0f;
};

// What the caller asks of an auto shunt calibration.
class ShuntCalCmdInfo
{
public:
    bool useInternalShunt = true;
    uint8_t numActiveGauges = 0;
    uint16_t gaugeResistance = 0;
    uint32_t shuntResistance = 0;
    float gaugeFactor = 0.0f;
    WirelessTypes::InputRange inputRange = static_cast<WirelessTypes::InputRange>(33);
    uint16_t hardwareOffset = 0;
    uint16_t excitationVoltage = 1500; // millivolts
};

// What the shunt-calibration command is built from: the request, and the node it goes to.
class AutoCalCmdDetails
{
public:
    uint32_t nodeAddress = 0;
    ShuntCalCmdInfo commandInfo;
    uint8_t chNum = 0;
    WirelessModels::NodeModel nodeType = static_cast<WirelessModels::NodeModel>(0);
    WirelessTypes::ChannelType chType = static_cast<WirelessTypes::ChannelType>(6);
    Version firmwareVersion;
    // Set when the node's excitation voltage is configurable.
    uint16_t excitationVoltage = 0;
    bool useExcitationVoltage = false;
};

} // namespace vexa
