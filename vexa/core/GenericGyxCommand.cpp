/*
 * Recognises the reply to one command among incoming fields and records how the exchange ended.
 * match sends each field to the ACK/NACK check or to the data check; whichever completes the
 * exchange stores the result, sets the flags and notifies the event that wait sleeps on. match,
 * wait and result share m_matchMutex, so the result and its flags are seen together.
 */
#include "vexa/core/GenericGyxCommand.h"

#include "vexa/core/GyxDataField.h"
#include "vexa/core/ValueWire.h"

#include <utility>

namespace vexa
{

GenericGyxCommand::Response::Response(uint16_t commandId, bool dataResponse, std::string name,
                                      uint8_t dataFieldDescriptor)
    : Response(commandId, true, dataResponse, std::move(name), dataFieldDescriptor, MatchValues(), {})
{
}

GenericGyxCommand::Response::Response(uint16_t commandId, bool ackNackResponse, bool dataResponse, std::string name,
                                      uint8_t dataFieldDescriptor, std::weak_ptr<ResponseCollector> collector)
    : Response(commandId, ackNackResponse, dataResponse, std::move(name), dataFieldDescriptor, MatchValues(),
               std::move(collector))
{
}

GenericGyxCommand::Response::Response(uint16_t commandId, bool ackNackResponse, bool dataResponse, std::string name,
                                      uint8_t dataFieldDescriptor, MatchValues expectedValues,
                                      std::weak_ptr<ResponseCollector> collector)
    : ResponsePattern(std::move(collector)), m_ackNackResponse(ackNackResponse), m_dataResponse(dataResponse),
      m_commandId(commandId), m_name(std::move(name)), m_dataFieldDescriptor(dataFieldDescriptor),
      m_expectedValues(std::move(expectedValues))
{
}

// Returns true when the field belongs to this command, which is not the same as being finished: an
// ACK with data still due also returns true.
bool GenericGyxCommand::Response::match(const GyxDataField& field)
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    if (field.fieldDescriptor() == ackNackDescriptor)
        return matchAckNack(field);
    if (m_dataResponse && field.fieldDescriptor() == dataFieldDescriptor())
        return matchField(field);
    return false;
}

// The reply must come in the command's descriptor set and echo its low byte: for command 0x0C25,
// set 0x0C with data 25 00 is an ACK, and 25 03 a NACK with code 3. A NACK ends the exchange even
// when data was expected. The size test must precede the reads of data[0] and data[1].
bool GenericGyxCommand::Response::matchAckNack(const GyxDataField& field)
{
    const uint8_t commandSet = static_cast<uint8_t>(commandId() >> 8);
    const ByteStream& data = field.data();
    if (!m_ackNackResponse || field.descriptorSet() != commandSet || data.size() < 2 ||
        data[0] != static_cast<uint8_t>(commandId() & 0xFF))
        return false;
    const uint8_t code = data[1];
    if (code != 0)
        m_result = GenericGyxCmdResponse::failureResult(GyxCmdResponse::FAILED, code, m_name);
    else if (m_dataResponse)
        return true; // the data field is still to come
    else
        m_result = GenericGyxCmdResponse::successResult(ByteStream(), m_name);
    m_fullyMatched = true;
    m_success = code == 0;
    m_event.notify();
    return true;
}

bool GenericGyxCommand::Response::matchField(const GyxDataField& field)
{
    // Goes through the virtual accessors, so a derived class that overrides them changes what is
    // accepted. No earlier ACK is required: a matching data field completes the exchange by
    // itself.
    if (!m_dataResponse || field.descriptorSet() != static_cast<uint8_t>(commandId() >> 8) ||
        field.fieldDescriptor() != dataFieldDescriptor())
        return false;
    for (const auto& [position, value] : m_expectedValues)
        if (!bytesHoldValue(field.data(), position, value))
            return false;
    succeedWith(field);
    return true;
}

void GenericGyxCommand::Response::succeedWith(const GyxDataField& field)
{
    m_result = GenericGyxCmdResponse::successResult(field.fieldData(), m_name);
    m_fullyMatched = true;
    m_success = true;
    m_event.notify();
}

bool GenericGyxCommand::Response::wait(uint64_t milliseconds)
{
    // Called without the mutex, which match needs in order to deliver the reply. Its return value
    // is ignored: m_fullyMatched, read under the lock, decides, so a reply that lands just after
    // the wait runs out still counts.
    ResponsePattern::wait(milliseconds);
    // Only a completed reply counts: an ACK that still waits for its data field is not one.
    std::lock_guard<std::mutex> lock(m_matchMutex);
    if (!m_fullyMatched)
        m_result = GenericGyxCmdResponse::failureResult(GyxCmdResponse::TIMED_OUT, 0, m_name);
    return m_fullyMatched;
}

GenericGyxCmdResponse GenericGyxCommand::Response::result() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_result;
}

} // namespace vexa
