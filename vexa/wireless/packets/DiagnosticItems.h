// The tagged items of a node's diagnostic report (length, id, value), shared by the periodic diagnostic
// packet and the reply to a diagnostic-info request. A known id is read inside its item's length: a
// longer item (a newer firmware's wider field) has its extra bytes skipped, a shorter one is invalid.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/DataSweep.h"

#include <cstdint>

namespace vexa::DiagnosticItems
{

// The items fill [from, to) exactly, each has a length of at least 1 and a known id's item holds its
// value. False otherwise.
bool valid(const ByteStream& bytes, uint32_t from, uint32_t to);

// One point per value of every known item, in payload order; unknown ids give none. vexa::Error
// "Invalid Packet" for items that are not valid.
void read(const ByteStream& bytes, uint32_t from, uint32_t to, DataSweep::ChannelData& points);

} // namespace vexa::DiagnosticItems
