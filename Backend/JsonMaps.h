// Converters from ordered maps to the two-way JSON objects in which the page
// receives the device library's enumerations.
#pragma once

#include <boost/json/object.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace Quennix
{

// Maps each value's decimal text to its text and each text back to its value
// (a number). Entries go in ascending value order and each write replaces, so a
// text shared by two values maps back to the higher one.
boost::json::object labelMapToJson(const std::map<std::uint32_t, std::string>& labels);

// Maps each key's decimal text to its value (a number); with reverse set, each
// value's decimal text also maps back to its key.
boost::json::object numberMapToJson(const std::map<std::uint32_t, std::uint32_t>& numbers, bool reverse);

} // namespace Quennix
