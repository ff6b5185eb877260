/*
 * Builds the commands that start sampling, streaming, erasing and datalogging on a node, and
 * recognises the replies to most of them. Framed commands go through NodeCommand and are answered
 * by packets; streaming and the older erase are bare bytes matched in a data buffer. Streaming
 * differs from the rest in that its response stays open, passing each record to a callback until
 * the end bytes arrive. Buffer matchers consume only what they accept, so unmatched bytes remain
 * to be read.
 */
#include "vexa/wireless/commands/NodeSampling.h"

#include "vexa/core/Utils.h"
#include "vexa/wireless/WirelessFraming.h"
#include "vexa/wireless/commands/NodeCommand.h"

#include <utility>

namespace vexa
{

namespace
{

constexpr uint8_t streamRecordStart = 0xFF;
constexpr uint8_t streamEndByte = 0xAA;
constexpr uint8_t streamCommandByte = 0x38;
constexpr uint8_t eraseByte = 0x06;
constexpr uint8_t eraseRefusedByte = 0x21;
constexpr uint64_t nanosecondsPerSecond = 1000000000;
// Compared with the node's firmware when a stream response is created: 7.14.9 gets its values
// shifted, 7.15.0 does not.
const Version firstUnshiftedStream(7, 15, 0);

ByteStream idPayload(uint16_t id)
{
    ByteStream payload;
    payload.append_uint16(id);
    return payload;
}

// A prefix of `text` of at most `limit` bytes that does not end inside a UTF-8 sequence.
std::size_t utf8Cut(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    // The text is longer than limit here, so text[limit] exists. For the bytes 61 C3 A9 and a
    // limit of 2, byte 2 is the continuation A9, the cut steps back to 1, where C3 ends the loop,
    // and only 61 is kept.
    std::size_t cut = limit;
    // Continuation bytes are 10xxxxxx; step back to the start of the sequence the cut splits.
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

ByteStream StartSyncSampling::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    return NodeCommand::build(version, nodeAddress, idPayload(commandId));
}

StartSyncSampling::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

StartSyncSampling::Response::~Response()
{
    deactivate();
}

bool StartSyncSampling::Response::match_success(const WirelessPacket& packet)
{
    // Two reply types are accepted. The packet's own type is then passed on, so this test alone
    // restricts it, while isNodeReply checks address, id and the size of 3.
    return (packet.type() == WirelessPacket::packetType_nodeSuccessReply ||
            packet.type() == WirelessPacket::packetType_nodeCommand) &&
           NodeCommand::isNodeReply(packet, packet.type(), nodeAddress(), 3, commandId);
}

ByteStream StartNonSyncSampling::buildCommand(uint32_t nodeAddress)
{
    return NodeCommand::build(WirelessPacket::aspp_v1, nodeAddress, idPayload(commandId));
}

ByteStream StartNonSyncSampling_v2::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    // The time is taken when the command is built, so a command kept and sent later carries an old
    // time.
    return buildCommand(version, nodeAddress, Utils::getCurrentSystemTime());
}

ByteStream StartNonSyncSampling_v2::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                                 uint64_t nanoseconds)
{
    ByteStream payload = idPayload(commandId);
    payload.append_uint64(nanoseconds);
    return NodeCommand::build(version, nodeAddress, payload);
}

StartNonSyncSampling_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

StartNonSyncSampling_v2::Response::~Response()
{
    deactivate();
}

bool StartNonSyncSampling_v2::Response::match_success(const WirelessPacket& packet)
{
    // The id may come alone or with one further byte, which is not examined. Passing the actual
    // size on lets one call serve both lengths.
    const uint32_t size = packet.payload().size();
    return (size == 2 || size == 3) && NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply,
                                                                nodeAddress(), size, commandId);
}

ByteStream Node_StartStreaming::buildCommand(uint32_t nodeAddress)
{
    ByteStream command;
    // Three raw bytes with no frame or checksum: the command byte and the 16-bit node address.
    command.append_uint8(streamCommandByte);
    command.append_uint16(WirelessFraming::firstFramingAddress(nodeAddress));
    return command;
}

Node_StartStreaming::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress,
                                        const Version& firmware, DataCallback callback)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress), m_shift(firmware < firstUnshiftedStream),
      m_callback(std::move(callback))
{
}

Node_StartStreaming::Response::~Response()
{
    deactivate();
}

bool Node_StartStreaming::Response::matchRecord(DataBuffer& data)
{
    const uint32_t start = data.readPosition();
    // A record is the start byte, two bytes for each channel and a sum byte, so three channels
    // need 8 bytes. An incomplete record is left in the buffer, to be tried again when more has
    // arrived.
    if (data.bytesRemaining() < 2u * m_channels + 2u || data.read_uint8() != streamRecordStart)
    {
        data.setReadPosition(start);
        return false;
    }
    std::vector<uint16_t> values;
    // Adds up the raw channel bytes modulo 256, leaving out the start byte and ignoring the shift.
    // For 01 F0 02 20 the total is 0x113 and the sum 0x13; the values are 496 and 272 short of 768
    // apart from the shift, which halves each.
    uint8_t sum = 0;
    for (uint8_t channel = 0; channel < m_channels; ++channel)
    {
        const uint8_t high = data.read_uint8();
        const uint8_t low = data.read_uint8();
        sum = static_cast<uint8_t>(sum + high + low);
        const auto value = static_cast<uint16_t>((high << 8) | low);
        values.push_back(m_shift ? static_cast<uint16_t>(value >> 1) : value);
    }
    if (data.read_uint8() != sum)
    {
        data.setReadPosition(start);
        return false;
    }
    // Called only after the sum agreed, and with the match mutex held by match, so the callback
    // must not call anything that locks this response again.
    m_callback(values);
    return true;
}

bool Node_StartStreaming::Response::match(DataBuffer& data)
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    // A record returns true without setting m_fullyMatched or notifying, which keeps the pattern
    // open for the next one.
    if (matchRecord(data))
        return true;
    const uint32_t start = data.readPosition();
    // The end of the stream is three end bytes in a row. If fewer are there or one differs, the
    // position is put back below.
    if (data.bytesRemaining() >= 3 && data.read_uint8() == streamEndByte && data.read_uint8() == streamEndByte &&
        data.read_uint8() == streamEndByte)
    {
        m_fullyMatched = true;
        m_success = true;
        m_event.notify();
        return true;
    }
    data.setReadPosition(start);
    return false;
}

void Node_StartStreaming::Response::wake()
{
    // Changes no state, so a woken waiter has to look at the flags to learn whether the stream has
    // ended.
    m_event.notify();
}

ByteStream Erase::buildCommand(uint32_t nodeAddress)
{
    ByteStream command;
    command.append_uint8(eraseByte);
    command.append_uint16(WirelessFraming::firstFramingAddress(nodeAddress));
    for (uint8_t byte : {0x08, 0x10, 0x0C, 0xFF})
        command.append_uint8(byte);
    return command;
}

// The one-byte answers name no node, so address 0 is given to the base class and the matchers
// cannot tell nodes apart.
Erase::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandId, 0)
{
}

Erase::Response::~Response()
{
    deactivate();
}

bool Erase::Response::match_success(DataBuffer& data)
{
    // Peeks first, so that a byte belonging to something else stays unread; moreToRead guards the
    // peek on an empty buffer.
    if (!data.moreToRead() || data.peekByte() != eraseByte)
        return false;
    data.read_uint8();
    return true;
}

bool Erase::Response::match_fail(DataBuffer& data)
{
    if (!data.moreToRead() || data.peekByte() != eraseRefusedByte)
        return false;
    data.read_uint8();
    return true;
}

ByteStream Erase_v2::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    return NodeCommand::build(version, nodeAddress, idPayload(commandId));
}

Erase_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

Erase_v2::Response::~Response()
{
    deactivate();
}

bool Erase_v2::Response::match_success(const WirelessPacket& packet)
{
    return NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply, nodeAddress(), 2, commandId);
}

bool Erase_v2::Response::match_fail(const WirelessPacket& packet)
{
    // A refusal is one byte longer than the bare id of a success; that byte is not kept.
    return NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeErrorReply, nodeAddress(), 3, commandId);
}

ByteStream ArmForDatalogging::buildCommand(uint32_t nodeAddress, const std::string& message)
{
    ByteStream payload = idPayload(commandId);
    // A message over the limit is shortened without notice, at a character boundary. An empty one
    // leaves just the id in the payload.
    const std::size_t count = utf8Cut(message, maxMessageBytes);
    for (std::size_t i = 0; i < count; ++i)
        payload.append_uint8(static_cast<uint8_t>(message[i]));
    return NodeCommand::build(WirelessPacket::aspp_v1, nodeAddress, payload);
}

ArmForDatalogging::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

ArmForDatalogging::Response::~Response()
{
    deactivate();
}

bool ArmForDatalogging::Response::match_success(const WirelessPacket& packet)
{
    // Stricter than the other matchers: the remaining flags must be clear as well. The reply bears
    // the same packet type as a command, so the type alone does not mark it as an answer.
    return NodeCommand::flagsExactlyFlag0(packet) &&
           NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeCommand, nodeAddress(), 3, commandId);
}

ByteStream TriggerDatalogging::buildCommand(uint32_t nodeAddress)
{
    return buildCommand(nodeAddress, Utils::getCurrentSystemTime());
}

ByteStream TriggerDatalogging::buildCommand(uint32_t nodeAddress, uint64_t nanoseconds)
{
    ByteStream payload = idPayload(commandId);
    // The time travels as two 32-bit words, unlike the single 64-bit count of
    // StartNonSyncSampling_v2. For 1500000000 ns they are 1 and 500000000. The remainder is below
    // 1000000000 and fits; seconds beyond 32 bits would be cut off.
    payload.append_uint32(static_cast<uint32_t>(nanoseconds / nanosecondsPerSecond));
    payload.append_uint32(static_cast<uint32_t>(nanoseconds % nanosecondsPerSecond));
    return NodeCommand::build(WirelessPacket::aspp_v1, nodeAddress, payload);
}

} // namespace vexa
