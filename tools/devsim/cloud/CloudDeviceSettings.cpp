/*
 * Answers the calls that read and change a simulated device's settings, keeping everything in
 * memory. answer() finds the device by its serial and passes the call to configure() or
 * deviceCall(), which follow the path further down to a channel or an alert. Labels, limits, units
 * and flags are written straight into the caller's device JSON, while keys, users, notes and
 * alerts live in a per-serial DeviceState. An empty result means the call was not recognised here,
 * whereas a recognised call that cannot be carried out gets a reply with an error status.
 */
#include "tools/devsim/cloud/CloudDeviceSettings.h"

#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <stdexcept>

namespace devsim
{

namespace
{

namespace json = boost::json;

CloudReply ok(json::value body = json::object{{"success", true}})
{
    return CloudReply{200, std::move(body)};
}

CloudReply failure(unsigned status, const std::string& message, const std::string& description = "")
{
    return CloudReply{status, json::object{{"message", message}, {"description", description}}};
}

// The result points into the list itself, so writing through it changes the device. A missing
// list, a value that is not an array and an unknown name all give null, which lets callers pass
// the result of if_contains() unchecked.
json::object* find(json::value* list, std::string_view name)
{
    if (list && list->is_array())
        for (auto& each : list->as_array())
            if (each.is_object() && each.as_object().if_contains("name") &&
                each.as_object().at("name").as_string() == name)
                return &each.as_object();
    return nullptr;
}

// The path must have exactly the wanted parts after the first `from` ones, and "*" accepts any
// text in its place. With from 2, {"notes"} fits devices/S1/notes but not devices/S1/notes/x. The
// length is checked first, so callers can index the matched parts afterwards.
bool matches(const std::vector<std::string>& parts, std::size_t from, std::initializer_list<const char*> want)
{
    if (parts.size() != from + want.size())
        return false;
    std::size_t i = from;
    for (const char* each : want)
    {
        if (std::string_view(each) != "*" && parts[i] != each)
            return false;
        ++i;
    }
    return true;
}

// The whole text must be a number: "", "12a", "-1" and values beyond 64 bits all give nothing.
std::optional<std::uint64_t> decimal(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// A unit's start as the list calls give it: a number for small times, else the two 32-bit words, which the
// page reads without losing nanoseconds.
json::value timestampValue(std::uint64_t nanoseconds)
{
    // Below 2^53 a double holds every integer exactly, so a plain number survives a reader that
    // uses doubles. From there on the value is split: 2^53 itself becomes msw 2097152 and lsw 0.
    if (nanoseconds < (std::uint64_t{1} << 53))
        return static_cast<std::int64_t>(nanoseconds);
    return json::object{{"msw", nanoseconds >> 32}, {"lsw", nanoseconds & 0xffffffffu}};
}

// The inverse of timestampValue(), which also accepts a large plain number. Values of other kinds
// read as 0.
std::uint64_t timestampOf(const json::value& value)
{
    if (value.is_int64())
        return static_cast<std::uint64_t>(value.as_int64());
    if (value.is_uint64())
        return value.as_uint64();
    if (value.is_object())
        return (json::value_to<std::uint64_t>(value.at("msw")) << 32) | json::value_to<std::uint64_t>(value.at("lsw"));
    return 0;
}

// Parsed JSON holds 1 as an integer and 1.5 as a double, so all three numeric kinds are accepted.
// A missing member and one that is not a number both give nothing; text that looks like a number
// is not converted.
std::optional<double> number(const json::object& body, const char* name)
{
    const auto* value = body.if_contains(name);
    if (!value)
        return std::nullopt;
    if (value->is_double())
        return value->as_double();
    if (value->is_int64())
        return static_cast<double>(value->as_int64());
    if (value->is_uint64())
        return static_cast<double>(value->as_uint64());
    return std::nullopt;
}

// A missing member and one that is not a string both come back empty, so a caller that must tell
// them apart has to check the body itself.
std::string text(const json::object& body, const char* name)
{
    const auto* value = body.if_contains(name);
    return value && value->is_string() ? std::string(value->as_string()) : std::string();
}

std::string parameter(const std::map<std::string, std::string>& query, const char* name)
{
    const auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
}

// Each byte gives two digits, so 32 bytes make 64 characters. A failing generator throws, so no
// key is ever built from an unfilled buffer.
std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> data(bytes);
    if (RAND_bytes(data.data(), static_cast<int>(data.size())) != 1)
        throw std::runtime_error("no random bytes");
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : data)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Members of `from` written into `into`; objects merge member by member, as a message kind's subject and text do.
void merge(json::object& into, const json::object& from)
{
    for (const auto& member : from)
    {
        // Only when both sides are objects does the merge go deeper; otherwise the new value
        // replaces the old one whole, arrays and null included. Merging {a: {y: 3}} into {a: {x:
        // 1, y: 2}} gives {a: {x: 1, y: 3}}.
        json::value* existing = into.if_contains(member.key());
        if (existing && existing->is_object() && member.value().is_object())
            merge(existing->as_object(), member.value().as_object());
        else
            into[member.key()] = member.value();
    }
}

} // namespace

// "None" is a known unit with id 0, so callers must test whether there is a result and not whether
// the id is nonzero. Names must match exactly, including case.
std::optional<int> CloudDeviceSettings::unitId(const std::string& name)
{
    static const std::map<std::string, int> ids{{"None", 0},
                                                {"Bits", 1},
                                                {"Strain", 2},
                                                {"Microstrain", 3},
                                                {"g", 4},
                                                {"Meters/Second Squared", 5},
                                                {"Volts", 6},
                                                {"Millivolts", 7},
                                                {"Microvolts", 8},
                                                {"Celsius", 9},
                                                {"Kelvin", 10},
                                                {"Fahrenheit", 11},
                                                {"Meters", 12},
                                                {"Millimeters", 13},
                                                {"Micrometers", 14},
                                                {"Milli-g", 34},
                                                {"Feet/Second Squared", 35},
                                                {"Feet", 38},
                                                {"Inches", 39},
                                                {"Percent", 29},
                                                {"Count", 37}};
    const auto found = ids.find(name);
    return found == ids.end() ? std::nullopt : std::optional<int>(found->second);
}

// Creates a device's state the first time its serial is used. The sample user is added only then,
// so removing it later is lasting.
CloudDeviceSettings::DeviceState& CloudDeviceSettings::state(const std::string& serial)
{
    const auto [found, added] = devices_.try_emplace(serial);
    if (added)
        found->second.users["colleague@example.com"] = json::object{{"manage", false}, {"view", true}};
    return found->second;
}

std::optional<CloudReply> CloudDeviceSettings::answer(json::array& devices, const std::string& method,
                                                      const std::vector<std::string>& parts,
                                                      const std::map<std::string, std::string>& query,
                                                      const json::object& body)
{
    if (parts.size() < 3 || (parts[0] != "configure" && parts[0] != "devices"))
        return std::nullopt;
    json::object* device = nullptr;
    for (auto& each : devices)
        if (each.as_object().at("serial").as_string() == parts[1])
            device = &each.as_object();
    // An unknown serial is an error under "configure", but under "devices" the call is left to the
    // caller as not recognised.
    if (!device)
        return parts[0] == "configure" ? std::optional(failure(404, "Not found", parts[1])) : std::nullopt;
    return parts[0] == "configure" ? configure(*device, method, parts, query, body)
                                   : deviceCall(*device, method, parts, body);
}

std::optional<CloudReply> CloudDeviceSettings::configure(json::object& device, const std::string& method,
                                                         const std::vector<std::string>& parts,
                                                         const std::map<std::string, std::string>& query,
                                                         const json::object& body)
{
    DeviceState& kept = state(std::string(device.at("serial").as_string()));
    const bool get = method == "GET";
    const bool post = method == "POST";
    if (get && matches(parts, 2, {"openDataAPIKeys"}))
        return ok(json::object{{"keys", kept.keys}});
    if (post && matches(parts, 2, {"openDataAPIKeys", "add"}))
    {
        // The 32 random bytes become 64 hex digits. The display form shows the first 8 and 56
        // stars, which keeps the same length.
        const std::string raw = randomHex(32);
        const auto* readonly = body.if_contains("readonly");
        json::object key{{"id", nextId_++},
                         {"display", raw.substr(0, 8) + std::string(56, '*')},
                         {"readonly", readonly && readonly->is_bool() && readonly->as_bool()},
                         {"creationTime", static_cast<std::int64_t>(std::time(nullptr))},
                         {"lastLogin", nullptr},
                         {"lastIP", nullptr}};
        // The list takes its copy before the raw key is added below, so later listings cannot show
        // it. Swapping the two steps would keep the full key in the stored state.
        kept.keys.push_back(key);
        key["raw"] = raw; // only in this answer
        return ok(json::object{{"key", key}});
    }
    if (post && matches(parts, 2, {"openDataAPIKeys", "remove"}))
    {
        const std::string id = parameter(query, "keyId");
        // The id is compared as its JSON text, so the number 7 matches keyId "7" but not "07". A
        // missing keyId is empty text and matches no id.
        const auto found = std::find_if(kept.keys.begin(), kept.keys.end(),
                                        [&](const json::value& key) { return json::serialize(key.at("id")) == id; });
        if (found == kept.keys.end())
            return failure(404, "No such key", id);
        kept.keys.erase(found);
        return ok(json::object{{"result", "success"}});
    }
    if (post && matches(parts, 2, {"deviceAccess"}))
    {
        const std::string action = parameter(query, "action");
        if (action != "add" && action != "remove")
            return failure(400, "Unknown action", action);
        // This flag belongs to the device JSON and not to the kept state, so it shows up wherever
        // the caller lists the device.
        device["openApiEnabledForOwner"] = action == "add";
        return ok();
    }
    if (get && matches(parts, 2, {"userAccess"}))
        return ok(json::object{
            {"allUsers", json::array{"colleague@example.com", "manager@example.com", "viewer@example.com"}},
            {"devicePermissions", kept.users}});
    const std::string user = parameter(query, "username");
    if (post && matches(parts, 2, {"userAccess", "add"}))
    {
        if (user.empty())
            return failure(400, "No user name");
        // Adding a user who is already there still succeeds but leaves the entry alone, so manage
        // access granted earlier is not reset.
        if (!kept.users.contains(user))
            kept.users[user] = json::object{{"manage", false}, {"view", true}};
        return ok();
    }
    // erase() returns how many entries it removed, so 0, for an unknown or empty name, becomes the
    // 404.
    if (post && matches(parts, 2, {"userAccess", "remove"}))
        return kept.users.erase(user) ? ok(json::object{{"result", "success"}}) : failure(404, "No such user", user);
    if (post && matches(parts, 2, {"userAccess", "manage"}))
    {
        json::value* entry = kept.users.if_contains(user);
        const std::string action = parameter(query, "action");
        // Manage access can be changed only for a user already on the list; this call does not add
        // one.
        if (!entry || (action != "add" && action != "remove"))
            return failure(400, "Cannot change manage access", user);
        entry->as_object()["manage"] = action == "add";
        return ok();
    }
    if (post && matches(parts, 2, {"public"}))
    {
        const std::string access = parameter(query, "publicAccess");
        if (access != "enable" && access != "disable")
            return failure(400, "Unknown public access", access);
        device["public"] = access == "enable";
        return ok();
    }
    return std::nullopt;
}

std::optional<CloudReply> CloudDeviceSettings::deviceCall(json::object& device, const std::string& method,
                                                          const std::vector<std::string>& parts,
                                                          const json::object& body)
{
    DeviceState& kept = state(std::string(device.at("serial").as_string()));
    const bool post = method == "POST";
    if (post && matches(parts, 2, {"info"}))
    {
        // A label that is present but not a string is stored as empty, while an absent one leaves
        // the old label. The interval changes only when it is a number, and loses its fraction:
        // 60.9 is kept as 60.
        if (body.contains("label"))
            device["label"] = text(body, "label");
        if (const auto seconds = number(body, "uploadInterval"))
            device["uploadInterval"] = static_cast<std::int64_t>(*seconds);
        return ok();
    }
    if (matches(parts, 2, {"alerts", "usage"}))
    {
        if (method == "GET")
            return ok(json::object{{"alerts", kept.usage}});
        if (!post)
            return std::nullopt;
        // Only these two kinds are taken from the body; other members are ignored. Merging lets a
        // call send just the settings it changes and keeps the rest.
        for (const char* kind : {"api", "mdp"})
            if (const auto* change = body.if_contains(kind); change && change->is_object())
                merge(kept.usage[kind].as_object(), change->as_object());
        return ok();
    }
    if (matches(parts, 2, {"notes"}))
    {
        if (method == "GET")
            return ok(json::object{{"notes", kept.notes}});
        if (!post)
            return std::nullopt;
        // A post without notes clears them to null; it does not leave the old ones in place.
        kept.notes = body.contains("notes") ? body.at("notes") : json::value(nullptr);
        return ok();
    }
    // Alerts hang on the kept state and not on the device JSON, so they branch off before the
    // sensor lookup. The size test comes first because parts[3] is read in the same condition.
    if (parts.size() >= 4 && parts[2] == "alerts" && (parts[3] == "threshold" || parts[3] == "inactivity"))
        return alertCall(kept, method, parts, body);
    if (parts.size() < 4 || parts[2] != "sensors")
        return std::nullopt;
    json::object* sensor = find(device.if_contains("sensors"), parts[3]);
    if (!sensor)
        return failure(404, "Not found", parts[3]);
    if (post && parts.size() == 4)
    {
        (*sensor)["label"] = text(body, "label");
        return ok();
    }
    if (post && matches(parts, 4, {"attributes", "hidden"}))
    {
        const auto* value = body.if_contains("value");
        if (text(body, "type") != "BOOL" || !value || !value->is_bool())
            return failure(400, "A hidden flag is {type: BOOL, value}");
        (*sensor)["hidden"] = value->as_bool();
        return ok();
    }
    // The channel name is parts[5], so a shorter path must be turned away before it is read.
    if (parts.size() < 6 || parts[4] != "channels")
        return std::nullopt;
    json::object* channel = find(sensor->if_contains("channels"), parts[5]);
    if (!channel)
        return failure(404, "Not found", parts[5]);
    return channelCall(*channel, method, parts, body);
}

std::optional<CloudReply> CloudDeviceSettings::channelCall(json::object& channel, const std::string& method,
                                                           const std::vector<std::string>& parts,
                                                           const json::object& body)
{
    const bool post = method == "POST";
    // Unlike the device label, this one is written without checking that it was sent, so a body
    // without a label clears it.
    if (post && parts.size() == 6)
    {
        channel["label"] = text(body, "label");
        return ok();
    }
    if (matches(parts, 6, {"attributes", "*"}))
    {
        const std::string& name = parts[7];
        const auto* value = body.if_contains("value");
        if (name == "hidden" && post)
        {
            if (text(body, "type") != "BOOL" || !value || !value->is_bool())
                return failure(400, "A hidden flag is {type: BOOL, value}");
            channel["hidden"] = value->as_bool();
            return ok();
        }
        // Attributes other than the two limits end here as not recognised, and so does any call on
        // "hidden" that is not a POST.
        if (name != "lowLimit" && name != "highLimit")
            return std::nullopt;
        if (method == "DELETE")
        {
            // operator[] adds a null member when the limit was never set, so an absent limit and a
            // cleared one both give 404. Clearing stores null and keeps the member.
            if (channel[name].is_null())
                return failure(404, "No limit", name);
            channel[name] = nullptr;
            return ok();
        }
        // The limit is read as a double, so 5 is stored as 5.0. Any method other than POST also
        // gets the 400 here, since DELETE was handled above.
        const auto limit = number(body, "value");
        if (!post || text(body, "type") != "NUMBER" || !limit)
            return failure(400, "A limit is {type: NUMBER, value}");
        channel[name] = *limit;
        return ok();
    }
    if (!matches(parts, 6, {"streams", "timeseries", "units", "*"}))
        return std::nullopt;
    // The pattern just matched fixes the path at ten parts, so parts[9] is the unit's start in
    // nanoseconds. It identifies the unit within the stream.
    const auto start = decimal(parts[9]);
    json::object* stream = nullptr;
    if (auto* streams = channel.if_contains("dataStreams"); streams && streams->is_array())
        for (auto& each : streams->as_array())
            if (each.as_object().at("type").as_string() == "TS_V1")
                stream = &each.as_object();
    if (!start || !stream)
        return failure(404, "No time series stream or start", parts[9]);
    // A stream without a units array gets an empty one here, so the code below can search and
    // insert without a special case.
    json::array& units =
        (*stream)["units"].is_array() ? (*stream)["units"].as_array() : (*stream)["units"].emplace_array();
    // Stored starts come in both forms, number or two words, so they are compared through
    // timestampOf() and not as JSON.
    const auto at = std::find_if(units.begin(), units.end(),
                                 [&](const json::value& unit) { return timestampOf(unit.at("timestamp")) == *start; });
    if (method == "DELETE")
    {
        if (at == units.end())
            return failure(404, "No unit at this start", parts[9]);
        units.erase(at);
        return ok();
    }
    if (!post)
        return std::nullopt;
    const auto stored = unitId(text(body, "stored"));
    const auto preferred = unitId(text(body, "preferred"));
    const auto slope = number(body, "slope");
    const auto offset = number(body, "offset");
    // All four members are required, and a unit name missing from the table fails the same way as
    // an absent one. Nothing has been changed in the unit itself by this point, so a refused post
    // leaves the old one intact.
    if (!stored || !preferred || !slope || !offset)
        return failure(400, "A unit is {preferred, stored, slope, offset} with names the stand-in knows");
    json::object unit{{"storedUnitId", *stored},
                      {"preferredUnitId", *preferred},
                      {"timestamp", timestampValue(*start)},
                      {"slope", *slope},
                      {"offset", *offset}};
    // A post for an existing start replaces that unit. A new one goes before the first later
    // start, so a sorted list stays sorted: with units at 100 and 300, one at 200 lands between
    // them. With no later unit it goes to the end.
    if (at != units.end())
        *at = std::move(unit);
    else
    {
        const auto later =
            std::find_if(units.begin(), units.end(),
                         [&](const json::value& each) { return timestampOf(each.at("timestamp")) > *start; });
        units.insert(later, std::move(unit));
    }
    return ok();
}

// Threshold and inactivity alerts are kept in separate maps, chosen by parts[3], so an id is found
// only under its own kind. Four path parts address the whole list, five a single alert and six its
// contacts.
std::optional<CloudReply> CloudDeviceSettings::alertCall(DeviceState& device, const std::string& method,
                                                         const std::vector<std::string>& parts,
                                                         const json::object& body)
{
    Alerts& alerts = device.alerts[parts[3]];
    const bool threshold = parts[3] == "threshold";
    if (parts.size() == 4)
    {
        if (method == "GET")
        {
            json::array list;
            for (const auto& [id, alert] : alerts.byId)
                list.push_back(alert);
            return ok(json::object{{"alerts", std::move(list)}});
        }
        if (method != "POST")
            return std::nullopt;
        if (text(body, "sensor").empty() || text(body, "channel").empty())
            return failure(400, "An alert needs a sensor and a channel");
        // The counter is shared with the API keys, so ids grow across both and the alerts of one
        // device need not be numbered consecutively.
        const std::int64_t id = nextId_++;
        json::object alert{{"id", id}, {"status", "inactive"}};
        // The body is merged over the defaults, so a posted status wins over "inactive". The type
        // default comes after the merge, because only then is it known whether the body brought
        // one.
        merge(alert, body);
        if (threshold && !alert.contains("type"))
            alert["type"] = "greater";
        // Contacts are kept as a list of actions, as a duplicate posts them.
        if (!alert["actions"].is_array())
            alert["actions"] = json::array{};
        alerts.byId[id] = std::move(alert);
        return ok(json::object{{"id", id}});
    }
    const auto id = decimal(parts[4]);
    // An id that is not a number is treated like one that is not there, and both end in the same
    // 404.
    const auto found = id ? alerts.byId.find(static_cast<std::int64_t>(*id)) : alerts.byId.end();
    if (found == alerts.byId.end())
        return failure(404, "No such alert", parts[4]);
    json::object& alert = found->second;
    if (parts.size() == 5)
    {
        if (method == "GET")
            return ok(alert);
        if (method == "DELETE")
        {
            // Erasing ends the life of the object that `alert` refers to, so the function must
            // return without using it again.
            alerts.byId.erase(found);
            return ok();
        }
        if (method != "POST")
            return std::nullopt;
        json::object change = body;
        for (const auto& [from, to] : {std::pair{"sensorName", "sensor"}, std::pair{"channelName", "channel"}})
            if (const auto* value = change.if_contains(from))
            {
                change[to] = *value;
                change.erase(from);
            }
        // The disabled flag is translated into the status shown in listings: true gives
        // "disabled", false gives "inactive". Without the flag the status stays as it was, unless
        // the body sends one itself.
        if (change.contains("disabled"))
            alert["status"] = change.at("disabled").as_bool() ? "disabled" : "inactive";
        merge(alert, change);
        return ok();
    }
    if (parts.size() != 6 || parts[5] != "actions")
        return std::nullopt;
    json::array& actions = alert["actions"].as_array();
    const std::string destination = text(body, "destination");
    // A contact is identified by its destination alone, not by its type.
    const auto same =
        std::find_if(actions.begin(), actions.end(),
                     [&](const json::value& action) { return action.at("destination").as_string() == destination; });
    if (method == "DELETE")
    {
        if (same == actions.end())
            return failure(404, "No such contact", destination);
        actions.erase(same);
        return ok();
    }
    // The type is checked only after DELETE has been dealt with, since removing a contact needs
    // just the destination.
    const std::string type = text(body, "type");
    if (method != "POST" || destination.empty() || (type != "email" && type != "sms"))
        return failure(400, "A contact is {type: email or sms, destination}");
    // Posting a known destination replaces the whole contact in place, so the list does not
    // collect duplicates.
    if (same == actions.end())
        actions.push_back(body);
    else
        *same = body;
    return ok();
}

} // namespace devsim
