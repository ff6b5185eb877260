// The reply pattern of a fixed GYX command: the command's class fixes its id, name and data field.
#pragma once

#include "vexa/core/GenericGyxCommand.h"
#include "vexa/core/ResponseCollector.h"

#include <memory>

namespace vexa
{

class GyxReplyPattern : public GenericGyxCommand::Response
{
public:
    GyxReplyPattern(std::weak_ptr<ResponseCollector> collector, uint16_t commandId, const char* name, bool dataExpected,
                    uint8_t dataFieldDescriptor, bool ackExpected = true)
        : GenericGyxCommand::Response(commandId, ackExpected, dataExpected, name, dataFieldDescriptor,
                                      std::move(collector))
    {
    }
};

} // namespace vexa
