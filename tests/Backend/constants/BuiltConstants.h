// One build of the constants document shared by the tests of its sections, with
// lookups by path.
#pragma once

#include "Backend/constants/FrontendConstants.h"
#include "Backend/constants/JsonText.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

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

// The document's own text of the object at the path.
inline std::string constantsTextAt(std::initializer_list<std::string_view> path)
{
    return writeJsonText(constantsAt(path));
}

} // namespace Quennix::testing
