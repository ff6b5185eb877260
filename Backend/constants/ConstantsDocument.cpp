#include "Backend/constants/ConstantsDocument.h"

#include "Backend/JsonMaps.h"
#include "Backend/constants/JsonText.h"

#include <map>
#include <stdexcept>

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
        labels.emplace(entry.value, entry.text);
    }
    return labelMapToJson(labels);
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
    if (path.size() == 0)
    {
        throw std::invalid_argument("A constants path needs at least one key");
    }
    boost::json::object* parent = &root_;
    const auto* last = path.end() - 1;
    for (const auto* key = path.begin(); key != last; ++key)
    {
        auto* child = parent->if_contains(*key);
        if (child == nullptr || !child->is_object())
        {
            throw std::out_of_range("invalid map<K, T> key");
        }
        parent = &child->get_object();
    }
    parent->insert_or_assign(*last, std::move(value));
}

std::string ConstantsDocument::text() const
{
    return writeJsonText(root_);
}

} // namespace Quennix
