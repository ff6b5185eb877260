/*
 * Builds JSON objects from ordered maps by writing each pair in both directions, the second being
 * optional for number maps.
 */
#include "Backend/JsonMaps.h"

namespace Quennix
{

boost::json::object labelMapToJson(const std::map<std::uint32_t, std::string>& labels)
{
    boost::json::object json;
    for (const auto& [value, text] : labels)
    {
        json.insert_or_assign(std::to_string(value), text);
        json.insert_or_assign(text, static_cast<double>(value));
    }
    return json;
}

boost::json::object numberMapToJson(const std::map<std::uint32_t, std::uint32_t>& numbers, bool reverse)
{
    boost::json::object json;
    for (const auto& [key, value] : numbers)
    {
        json.insert_or_assign(std::to_string(key), static_cast<double>(value));
        if (reverse)
        {
            // Keys ascend, so of two keys with the same value the higher wins: 1 to 5 and 2 to 5
            // leave "5" giving 2.
            json.insert_or_assign(std::to_string(value), static_cast<double>(key));
        }
    }
    return json;
}

} // namespace Quennix
