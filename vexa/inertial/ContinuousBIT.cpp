/*
 * Decodes the built-in-test bytes of a device into data points, with the model's base number
 * choosing the word layout. A constructor wraps the bytes in one DataBuffer, and the part records
 * are filled by successive reads from it, so the order of construction is the order of the words.
 * points() then takes the sub-records out of each part and labels each with its own qualifier.
 */
#include "vexa/inertial/ContinuousBIT.h"

#include "vexa/core/DataBuffer.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/inertial/GyxTypes.h"

#include <algorithm>
#include <any>
#include <array>
#include <memory>

namespace vexa
{

namespace
{

constexpr uint16_t builtInTestField = GyxTypes::SYSTEM_BUILT_IN_TEST;

// The qualifiers of the built-in-test points.
namespace qualifier
{
constexpr uint16_t systemGeneral = 248;
constexpr uint16_t systemProcess = 249;
constexpr uint16_t imuGeneral = 250;
constexpr uint16_t imuSensors = 251;
constexpr uint16_t imuFactoryBits = 252;
constexpr uint16_t filterGeneral = 253;
constexpr uint16_t gnssGeneral = 254;
constexpr uint16_t gnssReceivers = 255;
} // namespace qualifier

// For sub-records of at most 8 bits: the general mask has already moved bits 24-31 down, so the
// cast drops nothing. std::any keeps the exact type, so the cast must agree with the value type
// named beside it.
GyxDataPoint u8Point(uint16_t qualifier, const Bitfield& bits)
{
    return GyxDataPoint(builtInTestField, qualifier, valueType_uint8, std::any(static_cast<uint8_t>(bits.value)));
}

// The 16-bit counterpart, for process and sensor bits. A system word 0x12003456 gives general 0x12
// and process 0x3456.
GyxDataPoint u16Point(uint16_t qualifier, const Bitfield& bits)
{
    return GyxDataPoint(builtInTestField, qualifier, valueType_uint16, std::any(static_cast<uint16_t>(bits.value)));
}

enum class Family
{
    pw7,
    ey7
};

struct FamilyRow
{
    int32_t baseNumber;
    Family family;
};

// Decides which models are decoded at all. A further model with one of these two layouts needs
// only a row here.
constexpr std::array<FamilyRow, 5> families{{
    {GyxModels::node_opx_ey7, Family::ey7},
    {GyxModels::node_opx_pw7_ahrs, Family::pw7},
    {GyxModels::node_opx_pw7_ar, Family::pw7},
    {GyxModels::node_opx_pw7_ins, Family::pw7},
    {GyxModels::node_opx_pw7_gnss_ins, Family::pw7},
}};

} // namespace

PW7ContinuousBIT::PW7ContinuousBIT(const Bytes& data) : PW7ContinuousBIT(data, DataBuffer(data)) {}

// The named rvalue reference is an lvalue here, so it binds to the base's DataBuffer&. The
// temporary buffer lives until the delegated constructor has finished.
PW7ContinuousBIT::PW7ContinuousBIT(const Bytes& data, DataBuffer&& words) : ContinuousBITFamily(data, words) {}

std::vector<GyxDataPoint> PW7ContinuousBIT::points() const
{
    return {u8Point(qualifier::systemGeneral, system().general()),
            u16Point(qualifier::systemProcess, system().process()),
            u8Point(qualifier::imuGeneral, imu().general()),
            u16Point(qualifier::imuSensors, imu().sensors()),
            GyxDataPoint(builtInTestField, qualifier::imuFactoryBits, valueType_bool, std::any(imu().factoryBits())),
            u8Point(qualifier::filterGeneral, filter().general())};
}

EY7ContinuousBIT::EY7ContinuousBIT(const Bytes& data) : EY7ContinuousBIT(data, DataBuffer(data)) {}

// The base class is constructed before m_gnss and consumes three words, so this read gets the
// fourth.
EY7ContinuousBIT::EY7ContinuousBIT(const Bytes& data, DataBuffer&& words)
    : ContinuousBITFamily(data, words), m_gnss(words.read_uint32())
{
}

// Unlike PW7, this list has no factory-bits point and ends with the two GNSS points.
std::vector<GyxDataPoint> EY7ContinuousBIT::points() const
{
    return {
        u8Point(qualifier::systemGeneral, system().general()), u16Point(qualifier::systemProcess, system().process()),
        u8Point(qualifier::imuGeneral, imu().general()),       u16Point(qualifier::imuSensors, imu().sensors()),
        u8Point(qualifier::filterGeneral, filter().general()), u8Point(qualifier::gnssGeneral, m_gnss.general()),
        u16Point(qualifier::gnssReceivers, m_gnss.receivers())};
}

std::vector<GyxDataPoint> ContinuousBIT::decodeForModel(const Bytes& data, int32_t baseNumber)
{
    const auto row = std::find_if(families.begin(), families.end(),
                                  [baseNumber](const FamilyRow& family) { return family.baseNumber == baseNumber; });
    // An unlisted model returns before the data is read, so even short data does not throw for it.
    if (row == families.end())
        return {};
    if (row->family == Family::ey7)
        return EY7ContinuousBIT(data).points();
    return PW7ContinuousBIT(data).points();
}

} // namespace vexa
