// One transfer recorded while a connection is in debug mode.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/Timestamp.h"

namespace vexa
{

struct ConnectionDebugData
{
    // True for bytes received from the device, false for bytes written to it.
    bool fromRead = false;
    // When the record was made.
    Timestamp timestamp;
    Bytes data;
};

} // namespace vexa
