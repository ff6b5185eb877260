// The constant tables behind the names of inertial channels, and the channel name of a point composed
// from them. The tables are fixed at compile time and only read; the composed names are interned, so a
// name is built once per program run and every later lookup returns the same text object.
//
// A channel name: the table's name of the field's canonical id (shared fields under set 0x80, GNSS
// fields under set 0x81) and the qualifier, with the prefix "gnss1_" .. "gnss5_" for the receiver sets
// 0x91-0x95 or, for shared fields of other sets, the suffix of the set ("_ahrsImu", "_gnss",
// "_estFilter", "_system"); then "_" and the name of each additional identifier. A field and qualifier
// the table does not know is named "unknown_" + field id + "-" + qualifier, in decimal.
#pragma once

#include "vexa/inertial/AdditionalIdentifier.h"

#include <cstdint>
#include <span>
#include <string>

namespace vexa
{

class GyxChannelNames
{
public:
    struct Entry
    {
        uint16_t field; // canonical field id
        uint16_t qualifier;
        const char* name;
    };

    static std::span<const Entry> entries();
    // The table's text for a canonical field id and qualifier; nullptr when absent.
    static const char* find(uint32_t canonicalField, uint32_t qualifier);

    // The channel name of a field as received and a qualifier.
    static const std::string& channelName(uint16_t fieldId, uint16_t qualifier);
    // The same followed by "_" and the name of each identifier, in order.
    static const std::string& channelName(uint16_t fieldId, uint16_t qualifier,
                                          std::span<const AdditionalIdentifier> identifiers, bool useValueNames);
};

// Qualifier and the 1-based place of that value in its field, as event-trigger parameters number them.
struct GyxQualifierPosition
{
    uint32_t qualifier = 0;
    uint8_t position = 0;

    bool operator==(const GyxQualifierPosition&) const = default;
};

class GyxFieldQualifiers
{
public:
    struct Entry
    {
        uint16_t field;
        GyxQualifierPosition pairs[9];

        std::span<const GyxQualifierPosition> list() const;
    };

    // Ascending by field.
    static std::span<const Entry> entries();
    static const Entry* find(uint16_t field);
};

class GyxIdentifierKindNames
{
public:
    struct Entry
    {
        uint32_t kind;
        const char* name;
    };
    static std::span<const Entry> entries();
    static const char* find(uint32_t kind);
};

class GyxIdentifierValueNames
{
public:
    struct Entry
    {
        uint32_t kind;
        uint32_t id;
        const char* name;
    };
    static std::span<const Entry> entries();
    static const char* find(uint32_t kind, uint32_t id);
};

class GyxIdentifierSpecifierNames
{
public:
    struct Entry
    {
        uint32_t specifier;
        uint32_t id;
        uint32_t kind;
        const char* name;
    };
    static std::span<const Entry> entries();
    static const char* find(uint32_t specifier, uint32_t id, uint32_t kind);
};

// The text fields of a GNSS receiver's information hold this when the device does not say.
inline constexpr const char* notFoundText = "Not Found";

} // namespace vexa
