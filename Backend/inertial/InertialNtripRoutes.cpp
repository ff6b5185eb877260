// "ntripClient" and "ntripClientSettings": the NTRIP client that feeds the device corrections through a
// serial port of its own, so neither route asks whether the device itself is connected.
//
// The caster password never stays in the stored settings text: it goes to the secret store, and the text
// the page reads back says only whether one is stored ("passwordSet"). A start without a password uses the
// stored one. No reply, status or log line carries it.
#include "Backend/DeviceRoutes.h"
#include "Backend/Preferences.h"
#include "Backend/RequestParams.h"
#include "Backend/SecretStore.h"
#include "Backend/inertial/GyxDeviceRoutes.h"
#include "Backend/inertial/InertialRoutes.h"
#include "Backend/inertial/InertialSensor.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <limits>
#include <optional>

namespace Quennix
{

namespace inertialroutes
{

namespace
{

constexpr const char* passwordKey = "ntrip-password";

// One store for the program, as the other secrets use it.
SecretStore& secrets()
{
    static SecretStore store(Preferences::instance().applicationDataPath().string());
    return store;
}

// The settings text as a JSON object, or nothing for a text that is not one.
std::optional<boost::json::object> settingsObject(const std::string& text)
{
    boost::system::error_code error;
    boost::json::value value = boost::json::parse(text, error);
    if (error || !value.is_object())
        return std::nullopt;
    return std::move(value.as_object());
}

// Takes the "password" member out of the settings into the store: a typed one replaces the stored one, an
// empty one removes it unless it comes from an older stored text, whose empty member says nothing.
void movePassword(boost::json::object& settings, bool fromStoredText)
{
    const auto found = settings.find("password");
    if (found == settings.end())
        return;
    const boost::json::string* password = found->value().if_string();
    if (password && !password->empty())
        secrets().store(passwordKey, std::string(*password));
    else if (password && !fromStoredText)
        secrets().erase(passwordKey);
    settings.erase(found);
}

// The members the settings may hold and what each must be; anything else is refused before it is stored, so
// that no text of unknown shape (a password in it included) reaches the preferences.
void requireSettingsFields(const boost::json::object& settings)
{
    const auto refuse = [](const std::string& detail)
    { throw ApiCallHandler::Error_InvalidXdrData("the NTRIP settings " + detail); };
    for (const auto& [name, value] : settings)
    {
        const std::string key(name);
        if (key == "host" || key == "endpoint" || key == "username" || key == "devicePort" || key == "password")
        {
            if (!value.is_string())
                refuse("member \"" + key + "\" is not a text");
        }
        else if (key == "hostPort" || key == "deviceBaud")
        {
            // A number, or the text of one as the form's field holds it; empty while not filled in.
            const std::uint64_t limit = key == "hostPort" ? 0xFFFF : 0xFFFFFFFF;
            std::uint64_t number = 0;
            bool whole = false;
            if (value.is_string() && value.as_string().empty())
                whole = true;
            else if (value.is_string())
            {
                const std::string text(value.as_string());
                whole = text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
                number = whole ? std::stoull(text) : 0;
            }
            else if (value.is_int64() || value.is_uint64())
            {
                whole = !(value.is_int64() && value.as_int64() < 0);
                number = whole ? value.to_number<std::uint64_t>() : 0;
            }
            if (!whole || number > limit)
                refuse("member \"" + key + "\" is not a whole number from 0 to " + std::to_string(limit));
        }
        else if (key == "endpointList")
        {
            if (!value.is_array())
                refuse("member \"endpointList\" is not a list");
        }
        else if (key != "passwordSet")
            refuse("member \"" + key + "\" is unknown");
    }
}

void saveSettings(const std::string& text)
{
    std::optional<boost::json::object> settings = settingsObject(text);
    if (!settings)
        throw ApiCallHandler::Error_InvalidXdrData("the NTRIP settings are not a JSON object");
    requireSettingsFields(*settings);
    settings->erase("passwordSet");
    movePassword(*settings, false);
    Preferences::instance().setNTRIPSettings(boost::json::serialize(*settings));
}

std::string loadSettings()
{
    const std::string text = Preferences::instance().getNTRIPSettings();
    std::optional<boost::json::object> settings = settingsObject(text);
    // A text of another shape (stored before settings were checked) may hold anything: it is not answered.
    if (!settings)
        return "";
    if (settings->contains("password"))
    {
        // Stored before passwords were kept apart: moved once.
        movePassword(*settings, true);
        Preferences::instance().setNTRIPSettings(boost::json::serialize(*settings));
    }
    (*settings)["passwordSet"] = secrets().load(passwordKey).has_value();
    return boost::json::serialize(*settings);
}

void status(NTRIPClient& client, ApiCallHandler::ResponseBody& reply)
{
    const NTRIPClient::Snapshot state = client.snapshot();
    reply.writeBool(state.state == NTRIPClient::receiving);
    reply.writeBool(state.paused);
    reply.writeString(state.status);
    reply.writeBool(state.statusError);
    reply.writeRaw32(state.secondsSinceLastData);
    // Each error is reported by one status read.
    if (state.statusError)
        client.resetStatusError();
}

void mountpoints(NTRIPClient& client, const QueryParams& params, ApiCallHandler::ResponseBody& reply)
{
    const std::string host = getQueryParam<std::string>(params, "host", "Host");
    const unsigned long port = getQueryParam<unsigned long>(params, "hostPort", "Host port");
    if (port > std::numeric_limits<std::uint16_t>::max())
        throw ApiCallHandler::Error_MissingInputParameter("Host port");
    std::vector<std::string> names;
    // Why a reload brings no list is answered with it: the session's status is not the table's.
    std::string why;
    if (!client.requestSourcetable(host, static_cast<std::uint16_t>(port), names, &why))
        throw ApiCallHandler::Error_VexaConnection(why);
    if (names.empty())
        throw ApiCallHandler::Error_VexaNoData(why);
    reply.writeUint(static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names)
        reply.writeString(name);
}

void start(NTRIPClient& client, const client::Request& request)
{
    Xdr in(request);
    NTRIPClient::Settings settings;
    settings.host = in.readString();
    const std::uint32_t port = in.readUint();
    settings.mountpoint = in.readString();
    settings.user = in.readString();
    settings.password = in.readString();
    settings.serialPort = in.readString();
    settings.baudRate = in.readUint();
    in.readEnd();
    if (port > std::numeric_limits<std::uint16_t>::max())
        throw ApiCallHandler::Error_InvalidXdrData("the host port " + std::to_string(port) + " is out of range");
    settings.port = static_cast<std::uint16_t>(port);
    if (!isTerminal(settings.serialPort))
        throw ApiCallHandler::Error_MissingInputParameter("Device serial port (a terminal)");
    if (settings.password.empty())
        settings.password = secrets().load(passwordKey).value_or("");
    // A refused start is answered with its cause; a started one tells how it goes in the status.
    if (const std::string refused = NTRIPClient::refusal(settings); !refused.empty())
        throw ApiCallHandler::Error_InvalidXdrData(refused);
    if (!client.start(settings))
    {
        const std::string why = client.statusText();
        client.resetStatusError();
        throw ApiCallHandler::Error_VexaConnection(why);
    }
}

} // namespace

void ntripClient(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    NTRIPClient& client = device.ntripClient();
    switch (gyxroutes::methodOf(request))
    {
    case HttpMethod::Get:
    {
        const QueryParams params = parseQueryParams(request);
        const std::string type = getQueryParam<std::string>(params, "requestType", "Request type");
        if (type == "status")
            status(client, reply);
        else if (type == "mountpoint")
            mountpoints(client, params, reply);
        return;
    }
    case HttpMethod::Post:
        start(client, request);
        return;
    case HttpMethod::Put:
    {
        Xdr in(request);
        const bool resume = in.readBool();
        in.readEnd();
        if (resume)
            client.resumeForwarding();
        else
            client.pauseForwarding();
        return;
    }
    case HttpMethod::Delete:
        client.stop();
        return;
    default:
        gyxroutes::refuseMethod(request);
    }
}

void ntripClientSettings(InertialSensor&, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    switch (gyxroutes::methodOf(request))
    {
    case HttpMethod::Get:
        reply.writeString(loadSettings());
        return;
    case HttpMethod::Post:
    {
        Xdr in(request);
        const std::string settings = in.readString();
        in.readEnd();
        saveSettings(settings);
        return;
    }
    default:
        gyxroutes::refuseMethod(request);
    }
}

} // namespace inertialroutes

} // namespace Quennix
