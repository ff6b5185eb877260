#include "vexa/inertial/GyxFieldParser.h"

namespace vexa
{

GyxFieldParser::ParserMap& GyxFieldParser::getParserMap()
{
    static ParserMap parsers;
    return parsers;
}

void GyxFieldParser::parseField(const GyxDataField& field, GyxDataPoints& points)
{
    const ParserMap& parsers = getParserMap();
    const auto parser = parsers.find(field.fieldId());
    if (parser != parsers.end())
    {
        parser->second->parse(field, points);
        return;
    }
    points.emplace_back(field.fieldId(), 0, valueType_Bytes, field.data().data(), true);
}

} // namespace vexa
