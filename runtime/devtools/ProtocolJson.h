// Reading the browser's protocol messages: members of a JSON object by name, with a fallback when a member
// is missing or of another type, since the browser leaves out what does not apply.
#pragma once

#include <boost/json/object.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace client::protocol
{

// A string member; empty when there is none.
std::string text(const boost::json::object& object, std::string_view key);
// A number member as an integer (a double is cut); `fallback` when there is none.
std::int64_t integer(const boost::json::object& object, std::string_view key, std::int64_t fallback = 0);
// An object member; an empty object when there is none.
const boost::json::object& member(const boost::json::object& object, std::string_view key);
// A boolean member; false when there is none.
bool flag(const boost::json::object& object, std::string_view key);

} // namespace client::protocol
