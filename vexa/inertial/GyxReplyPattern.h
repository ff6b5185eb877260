// The reply pattern of a command of the command table: the row gives its id, name and data field.
#pragma once

#include "vexa/core/GenericGyxCommand.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/inertial/GyxCommandTable.h"

#include <memory>

namespace vexa
{

class GyxReplyPattern : public GenericGyxCommand::Response
{
public:
    GyxReplyPattern(std::weak_ptr<ResponseCollector> collector, const GyxCommandRow& row, bool dataExpected,
                    bool ackExpected = true)
        : GenericGyxCommand::Response(row.id, ackExpected, dataExpected, row.name, row.replyDescriptor,
                                      std::move(collector))
    {
    }
};

} // namespace vexa
