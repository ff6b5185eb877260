/*
 * Builds the calibration commands and picks the matching result out of the incoming packets. The
 * response classes differ in the info size they expect, and all hand the packet to takeResult,
 * which keeps the completion flag and the undecoded info bytes. The shunt calibration also
 * compares the channel, since the node address alone would not tell two channels apart. Callers
 * read the outcome through getters that lock the match mutex.
 */
#include "vexa/wireless/commands/AutoCal.h"

#include "vexa/wireless/InputRangeHelper.h"
#include "vexa/wireless/NodeModelGroups.h"
#include "vexa/wireless/commands/NodeCommand.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace vexa
{

namespace
{

constexpr uint32_t resultHeaderSize = 3; // id and completion flag
// Compared with a strict "greater than", so a node with exactly this version still gets the short
// command.
const Version lastFirmwareWithoutExcitation(12, 42247, 0);

bool hasConfigurableExcitation(WirelessModels::NodeModel model)
{
    using namespace WirelessModels;
    return std::find(kestro200Family.begin(), kestro200Family.end(), model) != kestro200Family.end() ||
           model == yarvik200 || model == yarvik200_3ch;
}

} // namespace

ByteStream AutoCal::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    return NodeCommand::build(version, nodeAddress, payload);
}

bool AutoCal::usesExtendedShuntCal(const AutoCalCmdDetails& details)
{
    // All three conditions must hold: the caller asks for the voltage, the model can set it and
    // the firmware is newer than the limit.
    return details.useExcitationVoltage && hasConfigurableExcitation(details.nodeType) &&
           details.firmwareVersion > lastFirmwareWithoutExcitation;
}

ByteStream AutoCal::buildShuntCalCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                         const AutoCalCmdDetails& details)
{
    const ShuntCalCmdInfo& info = details.commandInfo;
    // Depends on useExcitationVoltage alone. A node with older firmware can therefore get a range
    // code chosen by voltage without the voltage itself being sent.
    const uint16_t rangeCode =
        details.useExcitationVoltage
            ? InputRangeHelper::inputRangeToEepromValForExcitation(info.inputRange, details.nodeType, details.chType,
                                                                   details.excitationVoltage)
            : InputRangeHelper::inputRangeToEepromVal(info.inputRange, details.nodeType, details.chType);

    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint8(details.chNum);
    payload.append_uint8(info.useInternalShunt ? 1 : 0);
    payload.append_uint8(static_cast<uint8_t>(rangeCode));
    payload.append_uint16(info.hardwareOffset);
    payload.append_uint8(info.numActiveGauges);
    payload.append_uint16(info.gaugeResistance);
    payload.append_uint32(info.shuntResistance);
    payload.append_float(info.gaugeFactor);
    // Appended last, so the 18 bytes before it keep their places; the extended payload has 20.
    if (usesExtendedShuntCal(details))
        payload.append_uint16(details.excitationVoltage);
    return NodeCommand::build(version, nodeAddress, payload);
}

AutoCal::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : LongRunningNodeResponse(std::move(collector), commandId, nodeAddress)
{
}

AutoCal::Response::~Response()
{
    deactivate();
}

// Takes no lock because the match mutex is already held, and locking a std::mutex twice in one
// thread is undefined. For the same reason the getters below must not be called from here.
bool AutoCal::Response::takeResult(const WirelessPacket& packet, uint32_t infoSize)
{
    if (!NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply, nodeAddress(),
                                  resultHeaderSize + infoSize, commandId))
        return false;
    const Bytes& bytes = packet.payload().data();
    // Stored without being judged: a result flagged as maybe invalid still counts as a match, so
    // callers have to look at the flag.
    m_completionFlag = static_cast<WirelessTypes::AutoCalCompletionFlag>(bytes[2]);
    m_infoBytes = ByteStream(Bytes(bytes.begin() + resultHeaderSize, bytes.end()));
    return true;
}

WirelessTypes::AutoCalCompletionFlag AutoCal::Response::completionFlag() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_completionFlag;
}

ByteStream AutoCal::Response::infoBytes() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_infoBytes;
}

AutoCal::NimboResponse::~NimboResponse()
{
    deactivate();
}

bool AutoCal::NimboResponse::match_success(const WirelessPacket& packet)
{
    return takeResult(packet, AutoCalResult_nimbo::infoSize);
}

AutoCal::Nimbo201Response::~Nimbo201Response()
{
    deactivate();
}

bool AutoCal::Nimbo201Response::match_success(const WirelessPacket& packet)
{
    return takeResult(packet, AutoCalResult_nimbo201::infoSize);
}

AutoCal::ShuntCalResponse::ShuntCalResponse(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress,
                                            uint8_t channel)
    : Response(std::move(collector), nodeAddress), m_channel(channel)
{
}

AutoCal::ShuntCalResponse::~ShuntCalResponse()
{
    deactivate();
}

bool AutoCal::ShuntCalResponse::match_success(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    // The size is tested first, so the channel at offset 3, the first info byte, is read only when
    // it exists. The id and sender are checked afterwards in takeResult.
    if (payload.size() != resultHeaderSize + AutoShuntCalResult::infoSize || payload.read_uint8(3) != m_channel)
        return false;
    return takeResult(packet, AutoShuntCalResult::infoSize);
}

} // namespace vexa
