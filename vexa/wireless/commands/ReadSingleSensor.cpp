/*
 * Asks a node for one reading of one channel and checks the five raw bytes that answer. The reply
 * names neither node nor channel, so only one such read should be waiting at a time.
 */
#include "vexa/wireless/commands/ReadSingleSensor.h"

#include "vexa/wireless/WirelessFraming.h"

#include <mutex>
#include <utility>

namespace vexa
{

namespace
{

constexpr uint32_t replySize = 5;

} // namespace

ByteStream ReadSingleSensor::buildCommand(uint32_t nodeAddress, uint8_t channel)
{
    ByteStream command;
    command.append_uint8(commandByte);
    command.append_uint16(WirelessFraming::firstFramingAddress(nodeAddress));
    command.append_uint8(0x01);
    command.append_uint8(channel);
    return command;
}

ReadSingleSensor::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandByte, 0)
{
}

ReadSingleSensor::Response::~Response()
{
    deactivate();
}

bool ReadSingleSensor::Response::match_success(DataBuffer& data)
{
    // Nothing is consumed until the whole reply has passed its checks, so a partial one can be
    // tried again when more bytes are there.
    if (data.bytesRemaining() < replySize)
        return false;
    const Bytes reply = data.bytesAt(data.readPosition(), replySize);
    if (reply[0] != commandByte)
        return false;
    const uint16_t checksum = static_cast<uint16_t>((reply[3] << 8) | reply[4]);
    // For the value 0x12FF the sum is 0x12 + 0xFF = 0x0111, so the reply is 03 12 FF 01 11.
    if (checksum != static_cast<uint16_t>(reply[1] + reply[2]))
        return false;
    m_value = static_cast<uint16_t>((reply[1] << 8) | reply[2]);
    data.skipBytes(replySize);
    return true;
}

uint16_t ReadSingleSensor::Response::sensorValue() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_value;
}

} // namespace vexa
