// Decoding of inertial data fields: one parser object per field kind, registered under every field id
// it decodes before the program's entry function runs, and only read afterwards (no lock). A field id
// without a parser decodes into one point holding its raw bytes.
#pragma once

#include "vexa/core/GyxDataField.h"
#include "vexa/inertial/GyxDataPoint.h"

#include <cstdint>
#include <map>

namespace vexa
{

class GyxFieldParser
{
public:
    using ParserMap = std::map<uint16_t, const GyxFieldParser*>;

    virtual ~GyxFieldParser() = default;

    // Appends the field's points; throws (a too-short field) before appending any of them.
    virtual void parse(const GyxDataField& field, GyxDataPoints& points) const = 0;

    // The registry; parsers are static objects and are not owned by it.
    static ParserMap& getParserMap();

    // Exact-id lookup, no mapping of shared ids; an unknown id gives a single bytes point.
    static void parseField(const GyxDataField& field, GyxDataPoints& points);
};

} // namespace vexa
