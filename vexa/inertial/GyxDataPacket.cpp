#include "vexa/inertial/GyxDataPacket.h"

#include "vexa/core/DataBuffer.h"
#include "vexa/core/Utils.h"
#include "vexa/inertial/GyxFieldIds.h"
#include "vexa/inertial/GyxFieldParser.h"

namespace vexa
{

namespace
{

constexpr uint16_t displacementTimeField = 0x9004;

bool isGpsTimeField(uint16_t canonicalId)
{
    return canonicalId == 0x8012 || canonicalId == 0x80D3 || canonicalId == 0x8109 || canonicalId == 0x8211;
}

// A device time further than this from the arrival time is not believed.
constexpr uint64_t maxDeviceTimeOffsetNs = 3'599'999'999'999ull;

} // namespace

GyxDataPacket::GyxDataPacket() : m_collectedTime(0, Timestamp::EPOCH_UNIX), m_utcTime(0, Timestamp::EPOCH_UNIX) {}

GyxDataPacket::GyxDataPacket(const GyxPacket& packet)
    : m_descriptorSet(packet.descriptorSet), m_collectedTime(Utils::getCurrentSystemTime(), Timestamp::EPOCH_UNIX),
      m_utcTime(0, Timestamp::EPOCH_UNIX)
{
    m_fields = splitGyxFields(packet.descriptorSet, packet.payload);
    m_points.reserve(m_fields.size() * 3);
    for (std::size_t i = 0; i < m_fields.size(); ++i)
    {
        try
        {
            processField(m_fields[i]);
        }
        catch (const std::exception&)
        {
            // A malformed field ends the decoding; the packet keeps it and what came before.
            m_fields.erase(m_fields.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_fields.end());
            break;
        }
    }
}

void GyxDataPacket::setUtcTime(const Timestamp& time)
{
    m_utcTime = time;
    m_hasUtcTime = true;
}

void GyxDataPacket::processField(const GyxDataField& field)
{
    const uint16_t canonicalId = GyxFieldIds::canonicalFieldId(field.fieldId());
    if (!m_hasUtcTime && (isGpsTimeField(canonicalId) || canonicalId == displacementTimeField))
        readDeviceTime(field, canonicalId);
    if (canonicalId != displacementTimeField)
        GyxFieldParser::parseField(field, m_points);
}

void GyxDataPacket::readDeviceTime(const GyxDataField& field, uint16_t canonicalId)
{
    DataBuffer bytes(field.data());
    if (canonicalId == displacementTimeField)
    {
        const uint8_t status = bytes.read_uint8();
        m_utcTime = Timestamp(bytes.read_uint64(), Timestamp::EPOCH_UNIX);
        m_utcTimeFlags = status;
        m_utcTimeValid = status == 1;
    }
    else
    {
        const double timeOfWeek = bytes.read_double();
        const uint16_t week = bytes.read_uint16();
        m_utcTimeFlags = bytes.read_uint16();
        m_utcTime = Timestamp(Timestamp::gpsTimeToUtcTime(week, timeOfWeek), Timestamp::EPOCH_UNIX);
        const uint64_t device = m_utcTime.nanoseconds();
        const uint64_t collected = m_collectedTime.nanoseconds();
        m_utcTimeValid = (device > collected ? device - collected : collected - device) <= maxDeviceTimeOffsetNs;
    }
    m_hasUtcTime = true;
}

} // namespace vexa
