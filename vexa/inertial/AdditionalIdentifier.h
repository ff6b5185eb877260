// An additional identifier of an inertial data point: which receiver, base station, constellation,
// satellite, signal, RF band, aiding measurement or aiding frame the point belongs to. Points of one field
// and qualifier that differ only here are different channels.
#pragma once

#include "vexa/inertial/GyxTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vexa
{

struct AdditionalIdentifier
{
    constexpr AdditionalIdentifier() = default;
    constexpr AdditionalIdentifier(uint32_t type, uint32_t value, uint32_t specifier = 0)
        : type(type), value(value), specifier(specifier)
    {
    }

    bool operator==(const AdditionalIdentifier&) const = default;

    // "rec_2", "sat_17"; with value names the value's own name ("gps", "sig-L1CA") where one exists;
    // "unknownId_" + value for a type without a name. A named specifier adds "_" + its name + "_" + it.
    std::string name(bool useValueNames) const;
    // The specifier's name, when the specifier table names this identifier's specifier.
    std::optional<std::string> specifierName() const;
    bool hasSpecifierName() const;

    uint32_t type = 0; // GyxTypes::AdditionalIdentifiers::Type
    uint32_t value = 0;
    uint32_t specifier = 0;
};

// The name the GYX field tables give the same record (kind, id, specifier).
using GyxChannelIdentifier = AdditionalIdentifier;

} // namespace vexa
