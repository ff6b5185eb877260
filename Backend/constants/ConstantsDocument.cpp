/*
 * Turns tables of numbers and texts into JSON objects and hangs them at key paths in one tree,
 * which is written out as text at the end. Rows pass through namesOf or labelsOf into an
 * EnumerationList, then through twoWayObject into a JSON object, and reach root_ by way of setAt,
 * whether the caller used set or setEnumeration. A parent object has to be written before its
 * members, because setAt creates only the last key of a path.
 */
#include "Backend/constants/ConstantsDocument.h"

#include "Backend/JsonMaps.h"
#include "Backend/constants/JsonText.h"

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Quennix
{

namespace
{

EnumerationList textsOf(std::span<const EnumerationRow> rows, const char* EnumerationRow::*text)
{
    EnumerationList list;
    for (const auto& row : rows)
    {
        if (row.*text != nullptr)
        {
            list.emplace_back(row.value, row.*text);
        }
    }
    return list;
}

} // namespace

EnumerationList namesOf(std::span<const EnumerationRow> rows)
{
    return textsOf(rows, &EnumerationRow::name);
}

EnumerationList labelsOf(std::span<const EnumerationRow> rows)
{
    return textsOf(rows, &EnumerationRow::label);
}

boost::json::object twoWayObject(const EnumerationList& list)
{
    std::map<std::uint32_t, std::string> labels;
    for (const auto& entry : list)
    {
        // emplace leaves a number that is already present alone, so {1, "a"} followed by {1, "b"}
        // keeps "a".
        labels.emplace(entry.value, entry.text);
    }
    return labelMapToJson(labels);
}

boost::json::object labelsByNumber(std::span<const EnumerationRow> rows)
{
    boost::json::object labels;
    for (const auto& row : rows)
    {
        if (row.label != nullptr)
        {
            // The signed cast turns a stored 4294967295 back into "-1". A later row for the same
            // number replaces the earlier label here, unlike in twoWayObject.
            labels.insert_or_assign(std::to_string(static_cast<std::int32_t>(row.value)), row.label);
        }
    }
    return labels;
}

boost::json::object numberPairObject(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, bool reverse)
{
    std::map<std::uint32_t, std::uint32_t> numbers;
    for (const auto& [key, value] : pairs)
    {
        numbers.emplace(key, value);
    }
    return numberMapToJson(numbers, reverse);
}

ConstantsDocument::ConstantsDocument()
{
    root_.emplace("VEXA", boost::json::object());
    root_.emplace("VEXA_LABELS", boost::json::object());
}

void ConstantsDocument::set(std::initializer_list<std::string_view> path, boost::json::value value)
{
    setAt(std::span(path.begin(), path.size()), std::move(value));
}

void ConstantsDocument::setAt(std::span<const std::string_view> path, boost::json::value value)
{
    if (path.empty())
    {
        throw std::invalid_argument("A constants path needs at least one key");
    }
    boost::json::object* parent = &root_;
    for (const auto key : path.first(path.size() - 1))
    {
        auto* child = parent->if_contains(key);
        // A plain value in the middle of a path fails just like a missing key, so a leaf is never
        // turned into an object by accident.
        if (child == nullptr || !child->is_object())
        {
            throw std::out_of_range("invalid map<K, T> key");
        }
        parent = &child->get_object();
    }
    parent->insert_or_assign(path.back(), std::move(value));
}

void ConstantsDocument::setEnumeration(std::initializer_list<std::string_view> path,
                                       std::span<const EnumerationRow> rows)
{
    const auto underRoot = [&path](std::string_view root)
    {
        std::vector<std::string_view> keys{root};
        keys.insert(keys.end(), path.begin(), path.end());
        return keys;
    };
    const auto names = namesOf(rows);
    if (!names.empty())
    {
        // The temporary key vector lives until setAt returns, which is as long as the span over it
        // is used.
        setAt(underRoot("VEXA"), twoWayObject(names));
    }
    const auto labels = labelsOf(rows);
    if (!labels.empty())
    {
        setAt(underRoot("VEXA_LABELS"), twoWayObject(labels));
    }
}

std::string ConstantsDocument::text() const
{
    return writeJsonText(root_);
}

} // namespace Quennix
