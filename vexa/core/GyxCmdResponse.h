// The result of one GYX command exchange: how it ended (timed out, refused by the device, succeeded),
// the device's error code and, for commands that read something, the bytes of the reply's data field.
#pragma once

#include "vexa/core/ByteStream.h"

#include <cstdint>
#include <string>

namespace vexa
{

class GyxCmdResponse
{
public:
    enum State : int32_t
    {
        NOT_SET = 0,
        TIMED_OUT = 1,
        FAILED = 2, // the device answered with a non-zero error code
        SUCCEEDED = 3
    };

    GyxCmdResponse() = default;
    GyxCmdResponse(int32_t state, bool success, int32_t errorCode, std::string commandName);
    virtual ~GyxCmdResponse() = default;

    GyxCmdResponse(const GyxCmdResponse&) = default;
    GyxCmdResponse& operator=(const GyxCmdResponse&) = default;

    virtual bool success() const { return m_success; }
    virtual int32_t errorCode() const { return m_errorCode; }
    int32_t state() const { return m_state; }
    const std::string& commandName() const { return m_commandName; }

private:
    int32_t m_state = NOT_SET;
    bool m_success = false;
    int32_t m_errorCode = 0;
    std::string m_commandName = "GYX";
};

class GenericGyxCmdResponse : public GyxCmdResponse
{
public:
    GenericGyxCmdResponse() = default;
    GenericGyxCmdResponse(int32_t state, bool success, int32_t errorCode, std::string commandName, ByteStream data);

    static GenericGyxCmdResponse successResult(ByteStream data, std::string commandName);
    // State 2 for a device error answer, state 1 (code 0) for a time-out.
    static GenericGyxCmdResponse failureResult(int32_t state, int32_t errorCode, std::string commandName);

    // A copy of the reply's data bytes.
    ByteStream data() const { return m_data; }

    // Returns for states 0 and 3; a time-out throws vexa::Error_Communication, a device error answer
    // vexa::Error_GyxCmdFailed with the device's code.
    void throwIfFailed() const;

private:
    ByteStream m_data;
};

} // namespace vexa
