// Decoding of inertial data fields: one parser object per field kind, registered under every field id
// it decodes before the program's entry function runs (GyxFieldParsers.cpp), and only read afterwards,
// without a lock. A field id without a parser decodes into one point holding its raw bytes.
//
// Invariants of every parser: it reads all values of its layout before it appends the first point, so
// a field too short for the layout throws std::out_of_range and appends nothing; bytes after the layout
// are ignored; parse keeps no state, so one instance serves every connection at once.
#pragma once

#include "vexa/core/GyxDataField.h"
#include "vexa/inertial/GyxDataPoints.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

namespace vexa
{

// A field's id and payload bytes, borrowed from whoever holds them (a packet, a GyxDataField).
struct GyxFieldView
{
    GyxFieldView(uint16_t id, const uint8_t* data, std::size_t size) : id(id), data(data), size(size) {}
    explicit GyxFieldView(const GyxDataField& field)
        : id(field.fieldId()), data(field.data().data().data()), size(field.data().size())
    {
    }

    uint16_t id;
    const uint8_t* data;
    std::size_t size;
};

class GyxFieldParser;

// The registry: field id to parser, ascending by id, with the lookups of an ordered map. A direct table
// over all 65,536 ids, so that dispatch is one load.
class GyxFieldParserMap
{
public:
    using value_type = std::pair<uint16_t, const GyxFieldParser*>;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = GyxFieldParserMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator(const GyxFieldParserMap& map, uint32_t id) : m_map(&map), m_id(id) { settle(); }
        reference operator*() const { return m_entry; }
        pointer operator->() const { return &m_entry; }
        const_iterator& operator++()
        {
            ++m_id;
            settle();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_id == other.m_id; }

    private:
        void settle();

        const GyxFieldParserMap* m_map;
        uint32_t m_id;
        value_type m_entry{0, nullptr};
    };
    using iterator = const_iterator;

    constexpr GyxFieldParserMap() = default;

    const GyxFieldParser* lookup(uint16_t id) const { return m_parsers[id]; }
    const_iterator find(uint16_t id) const { return m_parsers[id] ? const_iterator(*this, id) : end(); }
    bool contains(uint16_t id) const { return m_parsers[id] != nullptr; }
    std::size_t count(uint16_t id) const { return contains(id) ? 1 : 0; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const_iterator begin() const { return const_iterator(*this, 0); }
    const_iterator end() const { return const_iterator(*this, idCount); }

    // Like std::map: an id already present keeps its parser and the result says false.
    std::pair<const_iterator, bool> emplace(uint16_t id, const GyxFieldParser* parser);
    std::size_t erase(uint16_t id);

private:
    static constexpr uint32_t idCount = 0x10000;

    const GyxFieldParser* m_parsers[idCount] = {};
    std::size_t m_size = 0;
};

class GyxFieldParser
{
public:
    using ParserMap = GyxFieldParserMap;

    virtual ~GyxFieldParser() = default;

    // Appends the field's points in the order of its layout; throws std::out_of_range (a field too short)
    // before appending any of them.
    virtual void parse(const GyxFieldView& field, GyxDataPoints& points) const = 0;
    void parse(const GyxDataField& field, GyxDataPoints& points) const { parse(GyxFieldView(field), points); }

    // The registry; parsers are static objects and are not owned by it.
    static ParserMap& getParserMap();

    // Exact-id lookup, no mapping of shared ids; an unknown id gives a single bytes point.
    static void parseField(const GyxFieldView& field, GyxDataPoints& points);
    static void parseField(const GyxDataField& field, GyxDataPoints& points)
    {
        parseField(GyxFieldView(field), points);
    }

    // Registers the parser under every id GyxFieldIds::sharedFieldIds gives for the field, in that order,
    // stopping at the first id already taken; false when one was.
    static bool registerSharedParser(uint16_t fieldId, const GyxFieldParser* parser);
};

// Bases of the fields that occur in several data classes: the shared fields 0xD0-0xD8 and the GNSS
// fields of the sets 0x81 and 0x91-0x95.
class GyxSharedFieldParser : public GyxFieldParser
{
};

class GyxGnssFieldParser : public GyxFieldParser
{
};

} // namespace vexa
