// The tree of the front-end constants document while it is being built, and the
// one way every enumeration is rendered into it (a two-way object).
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Quennix
{

// The unsigned 32-bit form of an enumeration value: signed constants in two's
// complement (-1 is 4294967295), narrower unsigned ones zero-extended.
template <typename T>
requires std::integral<T> || std::is_enum_v<T>
constexpr std::uint32_t enumerationValue(T value)
{
    if constexpr (std::is_enum_v<T>)
    {
        return static_cast<std::uint32_t>(static_cast<std::underlying_type_t<T>>(value));
    }
    else
    {
        return static_cast<std::uint32_t>(value);
    }
}

// One (value, text) pair of an enumeration list; the text is a name or a label.
struct EnumerationEntry
{
    template <typename T>
    requires std::integral<T> || std::is_enum_v<T> EnumerationEntry(T number, std::string label)
        : value(enumerationValue(number)), text(std::move(label))
    {
    }

    std::uint32_t value;
    std::string text;
};

using EnumerationList = std::vector<EnumerationEntry>;

// One row of an enumeration table as the page sees it: the value with its name
// (under VEXA) and its display label (under VEXA_LABELS); nullptr where the row
// has none.
struct EnumerationRow
{
    template <typename T>
    requires std::integral<T> || std::is_enum_v<T>
    constexpr EnumerationRow(T number, const char* rowName, const char* rowLabel = nullptr)
        : value(enumerationValue(number)), name(rowName), label(rowLabel)
    {
    }

    std::uint32_t value;
    const char* name;
    const char* label;
};

// The names, or the labels, of a table's rows in row order, skipping rows without one.
EnumerationList namesOf(std::span<const EnumerationRow> rows);
EnumerationList labelsOf(std::span<const EnumerationRow> rows);

// The list's first pair for each value wins; later pairs for it are dropped
// in both directions.
boost::json::object twoWayObject(const EnumerationList& list);

// Number (signed decimal text) to label only, for the label objects the page
// never reads back; rows without a label are left out.
boost::json::object labelsByNumber(std::span<const EnumerationRow> rows);

// The (number, name) pairs of a table of rows with the members model and name,
// in row order.
template <typename Rows> EnumerationList modelEnumeration(const Rows& rows)
{
    EnumerationList list;
    list.reserve(std::size(rows));
    for (const auto& row : rows)
    {
        list.emplace_back(row.model, std::string(row.name));
    }
    return list;
}

// Numeric pairs (key, value) with the same first-wins rule.
boost::json::object numberPairObject(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, bool reverse);

class ConstantsDocument
{
public:
    // Starts the root with empty VEXA and VEXA_LABELS objects.
    ConstantsDocument();

    // Walks the path's parent objects from the root, each of which must exist
    // (std::out_of_range otherwise), and creates or replaces the last member.
    void set(std::initializer_list<std::string_view> path, boost::json::value value);

    // Writes a table's names at VEXA.<path> when any row has a name, then its
    // labels at VEXA_LABELS.<path> when any row has a label.
    void setEnumeration(std::initializer_list<std::string_view> path, std::span<const EnumerationRow> rows);

    const boost::json::object& root() const { return root_; }

    std::string text() const;

private:
    void setAt(std::span<const std::string_view> path, boost::json::value value);

    boost::json::object root_;
};

} // namespace Quennix
