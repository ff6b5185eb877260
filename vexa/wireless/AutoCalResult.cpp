/*
 * Decodes the info bytes of a finished calibration into result fields, each read from a fixed
 * offset. Every parse checks the length before its first read, so a short reply cannot leave a
 * result half filled. The completion flag is not among these bytes; the caller sets it separately.
 */
#include "vexa/wireless/AutoCalResult.h"

namespace vexa
{

namespace
{

WirelessTypes::AutoCalErrorFlag errorFlagAt(const ByteStream& bytes, uint32_t at)
{
    // The byte is not compared with the enumerators, so an unlisted code is passed on as it came.
    return static_cast<WirelessTypes::AutoCalErrorFlag>(bytes.read_uint8(at));
}

} // namespace

void AutoCalResult_nimbo::parse(const ByteStream& infoBytes)
{
    // Three groups of flag and offset, then the temperature: 3 * (1 + 4) + 4 = 19.
    if (infoBytes.size() < infoSize)
        return;
    m_errorFlagCh1 = errorFlagAt(infoBytes, 0);
    m_offsetCh1 = infoBytes.read_float(1);
    m_errorFlagCh2 = errorFlagAt(infoBytes, 5);
    m_offsetCh2 = infoBytes.read_float(6);
    m_errorFlagCh3 = errorFlagAt(infoBytes, 10);
    m_offsetCh3 = infoBytes.read_float(11);
    m_temperature = infoBytes.read_float(15);
}

void AutoCalResult_nimbo201::parse(const ByteStream& infoBytes)
{
    // Each group also has a slope, placed before the offset: 3 * (1 + 4 + 4) + 4 = 31.
    if (infoBytes.size() < infoSize)
        return;
    m_errorFlagCh1 = errorFlagAt(infoBytes, 0);
    m_slopeCh1 = infoBytes.read_float(1);
    m_offsetCh1 = infoBytes.read_float(5);
    m_errorFlagCh2 = errorFlagAt(infoBytes, 9);
    m_slopeCh2 = infoBytes.read_float(10);
    m_offsetCh2 = infoBytes.read_float(14);
    m_errorFlagCh3 = errorFlagAt(infoBytes, 18);
    m_slopeCh3 = infoBytes.read_float(19);
    m_offsetCh3 = infoBytes.read_float(23);
    m_temperature = infoBytes.read_float(27);
}

void AutoShuntCalResult::parse(const ByteStream& infoBytes)
{
    // Channel, flag and eight floats: 1 + 1 + 8 * 4 = 34. The reads start at 1, so the channel
    // byte is not compared here.
    if (infoBytes.size() != infoSize)
        return;
    m_errorFlag = errorFlagAt(infoBytes, 1);
    m_slope = infoBytes.read_float(2);
    m_offset = infoBytes.read_float(6);
    m_baseMin = infoBytes.read_float(10);
    m_baseMax = infoBytes.read_float(14);
    m_baseMedian = infoBytes.read_float(18);
    m_shuntMin = infoBytes.read_float(22);
    m_shuntMax = infoBytes.read_float(26);
    m_shuntMedian = infoBytes.read_float(30);
}

} // namespace vexa
