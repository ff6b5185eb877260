/*
 * Holds the outcome of a command and turns failures into exceptions. The two factories keep state,
 * success flag and data consistent: success has code 0 and the reply's bytes, failure has a code
 * and no bytes. throwIfFailed then goes by the state alone, not by the success flag.
 */
#include "vexa/core/GyxCmdResponse.h"

#include "vexa/core/Error.h"

#include <utility>

namespace vexa
{

GyxCmdResponse::GyxCmdResponse(int32_t state, bool success, int32_t errorCode, std::string commandName)
    : m_state(state), m_success(success), m_errorCode(errorCode), m_commandName(std::move(commandName))
{
}

GenericGyxCmdResponse::GenericGyxCmdResponse(int32_t state, bool success, int32_t errorCode, std::string commandName,
                                             ByteStream data)
    : GyxCmdResponse(state, success, errorCode, std::move(commandName)), m_data(std::move(data))
{
}

GenericGyxCmdResponse GenericGyxCmdResponse::successResult(ByteStream data, std::string commandName)
{
    return GenericGyxCmdResponse(SUCCEEDED, true, 0, std::move(commandName), std::move(data));
}

GenericGyxCmdResponse GenericGyxCmdResponse::failureResult(int32_t state, int32_t errorCode, std::string commandName)
{
    return GenericGyxCmdResponse(state, false, errorCode, std::move(commandName), ByteStream());
}

void GenericGyxCmdResponse::throwIfFailed() const
{
    switch (state())
    {
    case TIMED_OUT:
        throw Error_Communication();
    case FAILED:
        // The code goes into both the text and the exception: command "Ping" with code 3 reads
        // "The Ping command has failed. (Error Code: 3)", and code() returns 3.
        throw Error_GyxCmdFailed("The " + commandName() +
                                     " command has failed. (Error Code: " + std::to_string(errorCode()) + ")",
                                 errorCode());
    default:
        return;
    }
}

} // namespace vexa
