/*
 * Maps a packet's framing and type code to the functions that handle it. One constant table holds
 * the facts per type, and an index built from it on first use turns each lookup into a single
 * array access. The parser first has a frame checked, then asks for its unique id to filter
 * repeats; the collector later has data packets decoded. These steps go through the same lookup,
 * so a type's check, id offset and decoder come from the same row.
 */
#include "vexa/wireless/WirelessPacketRegistry.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/NodeDiscovery.h"
#include "vexa/wireless/packets/AngleStrainPackets.h"
#include "vexa/wireless/packets/AsyncDigitalPackets.h"
#include "vexa/wireless/packets/BearingPackets.h"
#include "vexa/wireless/packets/BufferedLdcPacket.h"
#include "vexa/wireless/packets/ChannelDataPacket_aspp3.h"
#include "vexa/wireless/packets/LdcPacket.h"
#include "vexa/wireless/packets/MathPackets.h"
#include "vexa/wireless/packets/NimboPacket.h"
#include "vexa/wireless/packets/StatusPackets.h"
#include "vexa/wireless/packets/SyncSamplingPacket.h"

#include <array>
#include <exception>

namespace vexa
{

namespace
{

using namespace WirelessPacketRegistry;
using P = WirelessPacket;

// Gives the packet classes' constructors the one signature a row can store as a plain function
// pointer. The result is sliced to the base, so a packet class must leave its sweeps in base
// members by the end of its constructor; its own fields and overrides are lost.
template <typename PacketClass> WirelessDataPacket decodeAs(const WirelessPacket& packet)
{
    return PacketClass(packet); // kept as the base: the sweeps are all the collector needs
}

// Has to be negative, because 0 is a real offset: the roller row keeps its id in the first two
// payload bytes.
constexpr int32_t noUniqueId = -1;
// Counted from zero, so the id takes payload bytes 4 and 5 and the payload needs at least six
// bytes.
constexpr int32_t tickWord = 4;

// clang-format off
constexpr WirelessPacketClass rows[] = {
    // Replies: checked by the pattern that waits for them.
    {framing_all, P::packetType_nodeCommand, nullptr, noUniqueId, nullptr},
    {framing_all, P::packetType_nodeErrorReply, nullptr, noUniqueId, nullptr},
    {framing_all, P::packetType_nodeResult, nullptr, noUniqueId, nullptr},
    {framing_all, P::packetType_nodeSuccessReply, nullptr, noUniqueId, nullptr},
    {framing_all, P::packetType_baseCommand, nullptr, noUniqueId, nullptr},
    {framing_all, P::packetType_baseSuccessReply, nullptr, noUniqueId, nullptr},
    {framing_all, P::packetType_baseErrorReply, nullptr, noUniqueId, nullptr},
    {framing_all, P::packetType_baseNodeReply, nullptr, noUniqueId, nullptr},

    // Node discovery.
    {framing_v1v2, P::packetType_nodeDiscovery, &NodeDiscovery::integrityCheck, noUniqueId, nullptr},
    {framing_v1v2, P::packetType_nodeDiscovery_v2, &NodeDiscovery::integrityCheck, noUniqueId, nullptr},
    {framing_v1v2, P::packetType_nodeDiscovery_v3, &NodeDiscovery::integrityCheck, noUniqueId, nullptr},
    {framing_v1v2, P::packetType_nodeDiscovery_v4, &NodeDiscovery::integrityCheck, noUniqueId, nullptr},
    {framing_all, P::packetType_nodeDiscovery_v5, &NodeDiscovery::integrityCheck, noUniqueId, nullptr},

    // Channel data.
    {framing_v1v2, P::packetType_LDC, &LdcPacket::integrityCheck, tickWord, &decodeAs<LdcPacket>},
    {framing_v1v2, P::packetType_syncSampling, &SyncSamplingPacket::integrityCheck, tickWord, &decodeAs<SyncSamplingPacket>},
    {framing_v1v2, P::packetType_bufferedLDC, &BufferedLdcPacket::integrityCheck, tickWord, &decodeAs<BufferedLdcPacket>},
    {framing_v1v2, P::packetType_LDC_v2, &LdcPacket_v2::integrityCheck, tickWord, &decodeAs<LdcPacket_v2>},
    {framing_v1v2, P::packetType_syncSampling_v2, &SyncSamplingPacket_v2::integrityCheck, tickWord, &decodeAs<SyncSamplingPacket_v2>},
    {framing_v1v2, P::packetType_bufferedLDC_v2, &BufferedLdcPacket_v2::integrityCheck, tickWord, &decodeAs<BufferedLdcPacket_v2>},
    {framing_v3, P::packetType_LDC_v2, &LdcPacket_v2_aspp3::integrityCheck, 8, &decodeAs<LdcPacket_v2_aspp3>},
    {framing_v3, P::packetType_syncSampling_v2, &SyncSamplingPacket_v2_aspp3::integrityCheck, 8, &decodeAs<SyncSamplingPacket_v2_aspp3>},

    // Derived channels.
    {framing_v1v2, P::packetType_LDC_math, &LdcMathPacket::integrityCheck, 5, &decodeAs<LdcMathPacket>},
    {framing_v1v2, P::packetType_syncSampling_math, &SyncSamplingMathPacket::integrityCheck, 5, &decodeAs<SyncSamplingMathPacket>},
    {framing_v3, P::packetType_LDC_math, &LdcMathPacket_aspp3::integrityCheck, 9, &decodeAs<LdcMathPacket_aspp3>},
    {framing_v3, P::packetType_syncSampling_math, &SyncSamplingMathPacket_aspp3::integrityCheck, 9, &decodeAs<SyncSamplingMathPacket_aspp3>},

    // Reports.
    {framing_all, P::packetType_diagnostic, &DiagnosticPacket::integrityCheck, 2, &decodeAs<DiagnosticPacket>},
    {framing_all, P::packetType_rfSweep, &RfSweepPacket::integrityCheck, noUniqueId, &decodeAs<RfSweepPacket>},
    {framing_all, P::packetType_beaconEcho, &BeaconEchoPacket::integrityCheck, noUniqueId, &decodeAs<BeaconEchoPacket>},

    // Special sensors and events.
    {framing_all, P::packetType_rawAngleStrain, &RawAngleStrainPacket::integrityCheck, 2, &decodeAs<RawAngleStrainPacket>},
    {framing_v1v2, P::packetType_roller, &RollerPacket::integrityCheck, 0, &decodeAs<RollerPacket>},
    {framing_v1v2, P::packetType_asyncDigital, &AsyncDigitalPacket::integrityCheck, 2, &decodeAs<AsyncDigitalPacket>},
    {framing_v1v2, P::packetType_asyncDigitalAnalog, &AsyncDigitalAnalogPacket::integrityCheck, 3, &decodeAs<AsyncDigitalAnalogPacket>},
    {framing_v1v2, P::packetType_Nimbo, &NimboPacket::integrityCheck, noUniqueId, &decodeAs<NimboPacket>},
    {framing_v3, P::packetType_Nimbo, &NimboPacket_v2_aspp3::integrityCheck, noUniqueId, &decodeAs<NimboPacket_v2_aspp3>},
    {framing_v1v2, P::packetType_QeltBearing_cal, &QeltBearing_CalPacket::integrityCheck, 3, &decodeAs<QeltBearing_CalPacket>},
    {framing_v1v2, P::packetType_QeltBearing_raw, &QeltBearing_RawPacket::integrityCheck, 3, &decodeAs<QeltBearing_RawPacket>},
};
// clang-format on

// Rows by framing and type code (types are one byte on the wire).
class Index
{
public:
    Index()
    {
        // Slots that no row claims must read as null, since that is how find() reports an unknown
        // pair.
        m_rows.fill(nullptr);
        // A row is entered once for each framing bit it has. packetType_LDC_v2 thus gets
        // LdcPacket_v2 in the two older framings and LdcPacket_v2_aspp3 in the third. Should two
        // rows claim the same pair, the later one silently wins.
        for (const WirelessPacketClass& row : rows)
            for (int version = P::aspp_v1; version <= P::aspp_v3; ++version)
                if (row.framings & (1u << version))
                    m_rows[slot(static_cast<P::AsppVersion>(version), row.type)] = &row;
    }

    const WirelessPacketClass* find(P::AsppVersion version, int32_t type) const
    {
        // Without the range test a wrong type would reach a neighbour's slot: type 256 in one
        // framing is type 0 of the next.
        if (version < P::aspp_v1 || version > P::aspp_v3 || type < 0 || type > 0xFF)
            return nullptr;
        return m_rows[slot(version, type)];
    }

private:
    // Each framing has a block of 256 slots, so version value 2 with type 0x1B gives 2 * 256 + 27
    // = 539. The array fits only while the version values run from 0 to 2.
    static std::size_t slot(P::AsppVersion version, int32_t type)
    {
        return static_cast<std::size_t>(version) * 256 + static_cast<std::size_t>(type);
    }

    std::array<const WirelessPacketClass*, 3 * 256> m_rows;
};

const Index& index()
{
    // Initialised once even if several threads arrive together, and const afterwards, so lookups
    // need no lock.
    static const Index instance;
    return instance;
}

} // namespace

// The pointer refers to the constant table, so it stays valid for the whole run and the caller
// must not free it.
const WirelessPacketClass* WirelessPacketRegistry::find(WirelessPacket::AsppVersion version, int32_t type)
{
    return index().find(version, type);
}

bool WirelessPacketRegistry::isValid(const WirelessPacket& packet)
{
    const WirelessPacketClass* row = find(packet.asppVersion(), packet.type());
    if (!row)
        return false;
    // Tells a reply row, which has no check and passes, from a missing row, which has already
    // failed above.
    if (!row->integrityCheck)
        return true;
    try
    {
        return row->integrityCheck(packet);
    }
    catch (const std::exception&)
    {
        // A check may read past a short payload and throw. Turning that into false lets the parser
        // count the frame as a failed check and go on, instead of abandoning the whole pass.
        return false;
    }
}

std::optional<uint16_t> WirelessPacketRegistry::uniqueId(const WirelessPacket& packet)
{
    const WirelessPacketClass* row = find(packet.asppVersion(), packet.type());
    if (!row || row->uniqueIdOffset < 0)
        return std::nullopt;
    // Not guarded here, so the row's integrity check should already have ensured that the payload
    // reaches two bytes past the offset. The parser calls this only after isValid() has accepted
    // the packet.
    return packet.payload().read_uint16(static_cast<uint32_t>(row->uniqueIdOffset));
}

WirelessDataPacket WirelessPacketRegistry::decode(const WirelessPacket& packet)
{
    const WirelessPacketClass* row = find(packet.asppVersion(), packet.type());
    // Reply and discovery rows exist but have no decoder, so they end here just like types without
    // a row. The collector catches the error and counts the packet as dropped.
    if (!row || !row->decode)
        throw Error("Unknown Packet Type");
    return row->decode(packet);
}

} // namespace vexa
