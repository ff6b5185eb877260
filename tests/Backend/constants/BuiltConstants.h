// One build of the constants document shared by the tests of its sections, with
// lookups by path.
#pragma once

#include "Backend/constants/FrontendConstants.h"
#include "Backend/constants/JsonText.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Quennix::testing
{

inline const boost::json::object& builtConstants()
{
    static const boost::json::object document = boost::json::parse(buildFrontendConstants()).as_object();
    return document;
}

// The object at the path from the root; std::out_of_range when a member is missing.
inline const boost::json::object& constantsAt(std::initializer_list<std::string_view> path)
{
    const boost::json::object* object = &builtConstants();
    for (const auto key : path)
    {
        object = &object->at(key).as_object();
    }
    return *object;
}

// A member that holds a number, as an unsigned number.
inline std::uint64_t numberAt(const boost::json::object& table, std::string_view key)
{
    return table.at(key).to_number<std::uint64_t>();
}

// The document's own text of the object at the path.
inline std::string constantsTextAt(std::initializer_list<std::string_view> path)
{
    return writeJsonText(constantsAt(path));
}

} // namespace Quennix::testing
