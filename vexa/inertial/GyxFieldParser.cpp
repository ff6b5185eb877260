/*
 * Keeps the table from field id to parser and sends fields through it. parseField looks up the
 * exact id and either hands the field to its parser or stores the raw bytes as one point. A static
 * initialiser fills the table before main; lookups take no lock, so emplace and erase must not run
 * alongside them.
 */
#include "vexa/inertial/GyxFieldParser.h"

#include "vexa/inertial/GyxFieldIds.h"

namespace vexa
{

// Defined with the parsers; referring to it here links them in wherever the registry is used.
bool registerGyxFieldParsers();

namespace
{

// Runs while static objects are initialised, before main.
const bool fieldParsersRegistered = registerGyxFieldParsers();

} // namespace

void GyxFieldParserMap::const_iterator::settle()
{
    while (m_id < idCount && m_map->m_parsers[m_id] == nullptr)
        ++m_id;
    // At the end position m_entry keeps its former value, so an end iterator must not be
    // dereferenced.
    if (m_id < idCount)
        m_entry = value_type(static_cast<uint16_t>(m_id), m_map->m_parsers[m_id]);
}

std::pair<GyxFieldParserMap::const_iterator, bool> GyxFieldParserMap::emplace(uint16_t id, const GyxFieldParser* parser)
{
    // Null marks a free id in the table, so a null parser is refused too.
    if (m_parsers[id] != nullptr || parser == nullptr)
        return {find(id), false};
    m_parsers[id] = parser;
    ++m_size;
    return {const_iterator(*this, id), true};
}

std::size_t GyxFieldParserMap::erase(uint16_t id)
{
    if (m_parsers[id] == nullptr)
        return 0;
    m_parsers[id] = nullptr;
    --m_size;
    return 1;
}

GyxFieldParser::ParserMap& GyxFieldParser::getParserMap()
{
    static ParserMap parsers; // constant-initialised: a zeroed table, no constructor to run
    return parsers;
}

void GyxFieldParser::parseField(const GyxFieldView& field, GyxDataPoints& points)
{
    if (const GyxFieldParser* parser = getParserMap().lookup(field.id))
    {
        parser->parse(field, points);
        return;
    }
    GyxDataPoints::Record record{};
    record.field = field.id;
    record.type = valueType_Bytes;
    record.flags = GyxDataPoints::hasValidFlagBit | GyxDataPoints::validBit;
    record.value = points.addBytes(field.data, field.size);
    points.addRecord(record);
}

bool GyxFieldParser::registerSharedParser(uint16_t fieldId, const GyxFieldParser* parser)
{
    ParserMap& parsers = getParserMap();
    // Ids registered before a clash stay registered.
    for (uint16_t id : GyxFieldIds::sharedFieldIds(fieldId))
        if (!parsers.emplace(id, parser).second)
            return false;
    return true;
}

} // namespace vexa
