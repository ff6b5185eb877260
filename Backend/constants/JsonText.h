// Compact JSON text of the constants document. Boost.JSON keeps members in the
// order of insertion and writes doubles in exponent form; the page's document
// needs members in byte order of their keys, integral numbers as plain
// integers and its own escaping, so the text is written here.
#pragma once

#include <boost/json/value.hpp>

#include <string>

namespace Quennix
{

// Writes the value with no blanks: members of every object in ascending byte
// order of their keys; numbers in the shortest general decimal form of at most
// 17 significant digits (integral ones without point or exponent); strings with
// '"' and '\' escaped, \b \f \n \r \t for those controls and \u00XX for every
// other byte below 0x20, 0x7F and 0x80 to 0x9F; all other bytes as they are.
// A non-finite number has no JSON text and throws std::domain_error.
std::string writeJsonText(const boost::json::value& value);

void appendJsonText(std::string& out, const boost::json::value& value);

} // namespace Quennix
