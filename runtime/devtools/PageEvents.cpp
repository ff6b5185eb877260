/*
 * Turns the JSON parameters of DevTools events into plain values: console calls, thrown exceptions
 * and log entries each become a ConsoleLine, and the feature strings of a window being opened
 * become PopupFeatures. The line builders draw on the small helpers above them for severity,
 * argument text and source position. The functions keep no state between calls, and input of an
 * unexpected JSON type is mostly passed over rather than reported.
 */
#include "runtime/devtools/PageEvents.h"

#include "runtime/devtools/ProtocolJson.h"

#include <boost/json/serialize.hpp>

#include <charconv>
#include <cstdlib>
#include <map>

namespace client::protocol
{

namespace json = boost::json;

// The first source that fits wins: a primitive value, then "undefined", then the unserializable
// form, then the description. An object or array sent by value matches none of the value branches
// and falls through to these later tests.
std::string remoteObjectText(const json::object& object)
{
    if (const auto* value = object.if_contains("value"))
    {
        if (value->is_string())
            return std::string(value->get_string());
        if (value->is_null())
            return "null";
        if (value->is_double())
        {
            // As the page shows it ("2.5"); the JSON writer would give "2.5E0".
            char digits[32];
            // to_chars writes the shortest digits that read back as the same double and adds no
            // terminating zero, so the returned end sets the length. The longest such text has 24
            // characters and fits the buffer.
            const auto end = std::to_chars(digits, digits + sizeof digits, value->get_double()).ptr;
            return std::string(digits, end);
        }
        if (!value->is_object() && !value->is_array())
            return json::serialize(*value);
    }
    if (text(object, "type") == "undefined")
        return "undefined";
    // Numbers that JSON cannot hold, such as NaN, Infinity or -0, arrive here as text.
    if (object.contains("unserializableValue"))
        return text(object, "unserializableValue");
    return text(object, "description");
}

LogSeverity severityOf(const std::string& level)
{
    static const std::map<std::string, LogSeverity> severities{
        {"error", LogSeverity::Error},  {"assert", LogSeverity::Error},  {"warning", LogSeverity::Warning},
        {"warn", LogSeverity::Warning}, {"debug", LogSeverity::Verbose}, {"verbose", LogSeverity::Verbose},
    };
    // The match is exact and case-sensitive; a level not in the table, such as "log", counts as
    // Info.
    const auto it = severities.find(level);
    return it == severities.end() ? LogSeverity::Info : it->second;
}

std::pair<std::string, int> firstFrame(const json::object& stackTrace)
{
    if (const auto* frames = stackTrace.if_contains("callFrames"); frames && frames->is_array())
        if (!frames->get_array().empty() && frames->get_array()[0].is_object())
        {
            const auto& frame = frames->get_array()[0].get_object();
            return {text(frame, "url"), static_cast<int>(integer(frame, "lineNumber")) + 1};
        }
    return {{}, 0};
}

std::string exceptionText(const json::object& exceptionDetails)
{
    std::string message = text(exceptionDetails, "text");
    const std::string description = text(member(exceptionDetails, "exception"), "description");
    if (!description.empty())
        message += " " + description;
    return message;
}

ConsoleLine consoleCall(const json::object& params)
{
    ConsoleLine line;
    line.level = severityOf(text(params, "type"));
    if (const auto* args = params.if_contains("args"); args && args->is_array())
        for (const auto& arg : args->get_array())
        {
            // The test is on the text so far, not the argument's position: "" then "a" gives "a"
            // without a leading space.
            if (!line.message.empty())
                line.message += ' ';
            if (arg.is_object())
                line.message += remoteObjectText(arg.get_object());
        }
    std::tie(line.source, line.line) = firstFrame(member(params, "stackTrace"));
    return line;
}

ConsoleLine thrownException(const json::object& params)
{
    const auto& details = member(params, "exceptionDetails");
    ConsoleLine line{LogSeverity::Error, exceptionText(details), text(details, "url"),
                     static_cast<int>(integer(details, "lineNumber")) + 1};
    if (line.source.empty())
        std::tie(line.source, line.line) = firstFrame(member(details, "stackTrace"));
    return line;
}

ConsoleLine logEntry(const json::object& params)
{
    const auto& entry = member(params, "entry");
    // One is added only when the entry has a line number; otherwise the line stays 0.
    return {severityOf(text(entry, "level")), text(entry, "text"), text(entry, "url"),
            static_cast<int>(integer(entry, "lineNumber")) + (entry.contains("lineNumber") ? 1 : 0)};
}

PopupFeatures windowFeatures(const json::array& features)
{
    PopupFeatures result;
    for (const auto& item : features)
    {
        if (!item.is_string())
            continue;
        const std::string feature(item.get_string());
        std::string name = feature, value;
        if (const auto eq = feature.find('='); eq != std::string::npos)
        {
            name = feature.substr(0, eq);
            value = feature.substr(eq + 1);
        }
        // A bare name switches its feature on: "menubar" and "menubar=yes" both show it,
        // "menubar=0" hides it.
        const bool on = value.empty() || value == "1" || value == "yes" || value == "true";
        const auto number = [&value](int& out, bool& set)
        {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // Leading digits are enough ("640px" gives 640); a value without any leaves both the
            // number and its set flag untouched.
            if (end != value.c_str())
            {
                out = static_cast<int>(n);
                set = true;
            }
        };
        if (name == "width")
            number(result.width, result.widthSet);
        else if (name == "height")
            number(result.height, result.heightSet);
        else if (name == "left" || name == "screenx")
            number(result.x, result.xSet);
        else if (name == "top" || name == "screeny")
            number(result.y, result.ySet);
        else if (name == "menubar")
            result.menuBarVisible = on;
        else if (name == "toolbar")
            result.toolBarVisible = on;
        else if (name == "status")
            result.statusBarVisible = on;
        else if (name == "scrollbars")
            result.scrollbarsVisible = on;
    }
    return result;
}

} // namespace client::protocol
