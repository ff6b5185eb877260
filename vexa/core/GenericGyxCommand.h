// The reply pattern of almost every GYX command: an ACK/NACK field (descriptor 0xF1: echoed command
// descriptor, error code) and, for commands that read something, a data field of a known descriptor in
// the command's descriptor set, optionally checked against values it must echo.
//
// States of its result: 0 waiting -> 3 succeeded (ACK without data expected, or the data field)
//                                 -> 2 failed (NACK, in match)
//                                 -> 1 timed out (in wait)
// An ACK while data is expected keeps it at 0 and registered.
#pragma once

#include "vexa/core/GyxCmdResponse.h"
#include "vexa/core/ResponsePattern.h"
#include "vexa/core/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vexa
{

class GyxDataField;
class ResponseCollector;

class GenericGyxCommand
{
public:
    class Response;
};

class GenericGyxCommand::Response : public ResponsePattern
{
public:
    // Byte position in the reply data -> the value that must stand there.
    using MatchValues = std::map<uint32_t, Value>;

    static constexpr uint8_t ackNackDescriptor = 0xF1;

    // ACK/NACK expected, no collector yet (attached when the command is sent).
    Response(uint16_t commandId, bool dataResponse, std::string name, uint8_t dataFieldDescriptor);
    Response(uint16_t commandId, bool ackNackResponse, bool dataResponse, std::string name, uint8_t dataFieldDescriptor,
             std::weak_ptr<ResponseCollector> collector);
    Response(uint16_t commandId, bool ackNackResponse, bool dataResponse, std::string name, uint8_t dataFieldDescriptor,
             MatchValues expectedValues, std::weak_ptr<ResponseCollector> collector);

    bool match(const GyxDataField& field) override;
    // A time-out records state 1.
    bool wait(uint64_t milliseconds) override;

    virtual uint16_t commandId() const { return m_commandId; }
    virtual uint8_t dataFieldDescriptor() const { return m_dataFieldDescriptor; }
    // Takes the data field when it is in the command's set, has the expected descriptor and holds the
    // expected values; runs under the match mutex.
    virtual bool matchField(const GyxDataField& field);

    GenericGyxCmdResponse result() const;
    const std::string& commandName() const { return m_name; }

protected:
    bool matchAckNack(const GyxDataField& field);
    // Completes with the field's data as the reply; caller holds the match mutex.
    void succeedWith(const GyxDataField& field);

    bool m_ackNackResponse;
    bool m_dataResponse;
    uint16_t m_commandId;
    std::string m_name;
    uint8_t m_dataFieldDescriptor;
    MatchValues m_expectedValues;
    GenericGyxCmdResponse m_result;
};

} // namespace vexa
