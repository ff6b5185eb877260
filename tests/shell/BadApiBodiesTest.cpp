// Bad request bodies against every API route, through the request hook as the page's requests arrive:
// truncated, oversized and random bodies, to every method, on the top-level routes and on the routes below
// a stored sensor (the sensor, its channel's stream, partition and level). Whatever arrives, the reply comes within a
// deadline and is a JSON error with a 4xx or 5xx status whose code matches it; a body cut short of its
// layout is 400-007, and a method the route refuses is 405-001.
#include "Backend/Xdr.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/SampleRate.h"
#include "Backend/storage/ValueFormat.h"
#include "Backend/support/RouteTesting.h"
#include "Backend/support/RuntimeDoubles.h"
#include "Backend/wireless/WirelessSensor.h"
#include "shell/ClientHandlerStd.h"
#include "shell/ServiceOrigin.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <random>
#include <regex>
#include <set>

using namespace Quennix;

namespace
{

const std::vector<std::string> allMethods{"GET", "POST", "PUT", "DELETE"};

// A 4-byte item (unsigned, bool or float: each reads one word) or a string.
enum class Item
{
    Uint,
    String,
};
using Layout = std::vector<Item>;

// A method of a route and the body it reads (no items: it reads none, and is not sent bodies).
struct Method
{
    std::string name;
    Layout body;
};

struct Route
{
    std::string path;
    std::vector<Method> methods; // the others are refused
};

// Every top-level route and the device paths, with the methods each answers and the bodies they read.
const std::vector<Route>& routes()
{
    const Layout none;
    const Layout text{Item::String};
    const Layout twoTexts{Item::String, Item::String};
    const Layout id{Item::Uint};
    const Layout idAndText{Item::Uint, Item::String};
    static const std::vector<Route> table{
        {"activity", {{"GET", none}}},
        {"documentReady", {{"GET", none}, {"POST", none}, {"PUT", none}, {"DELETE", none}}},
        {"windowLoad", {{"GET", none}, {"POST", none}, {"PUT", none}, {"DELETE", none}}},
        {"frontendContinue", {{"GET", none}, {"POST", none}, {"PUT", none}, {"DELETE", none}}},
        {"dashboardState", {{"GET", none}, {"POST", text}}},
        {"deviceHierarchyState", {{"GET", none}, {"POST", text}}},
        {"frontendSettings", {{"GET", none}, {"POST", text}}},
        {"setAsideDocuments", {{"GET", none}}},
        {"addCumulixDevice", {{"POST", text}}},
        {"removeAllCumulixDevices", {{"POST", none}}},
        {"devices/local/enumerateDevices", {{"POST", id}}},           // a bool
        {"devices/local/enumerateNonManagedDevices", {{"POST", id}}}, // a bool
        {"devices/local/comDevice", {{"POST", {Item::String, Item::Uint}}}},
        {"devices/local/ipDevice", {{"POST", {Item::String, Item::Uint}}}},
        {"externalUrl", {{"POST", text}}},
        {"fileSaveDialog",
         {{"PUT",
           {Item::String, Item::String, Item::String, Item::String, Item::Uint, Item::String, Item::String,
            Item::Uint}}}},
        {"folderPickerDialog", {{"PUT", twoTexts}}},
        {"dataRepos", {{"GET", none}}},
        {"dataRepo/path", {{"PUT", idAndText}}},
        {"dataRepo/import", {{"PUT", twoTexts}}},
        {"dataRepo", {{"GET", none}, {"POST", id}, {"PUT", twoTexts}, {"DELETE", id}}},
        {"kivos", {{"GET", none}}},
        {"serialPorts", {{"GET", none}}},
        {"saveNodeState", {{"POST", idAndText}}},
        {"licenses", {{"GET", none}, {"POST", none}, {"PUT", none}, {"DELETE", none}}},
        {"exportNotes", {{"POST", twoTexts}}},
        {"devices/local/init", {{"GET", none}, {"POST", none}}},
    };
    return table;
}

// The routes below the sensor "4321" whose channel "ch1" holds points at 10 Hz from `deviceEpoch` on.
const char* const deviceEpoch = "1700000000000000000";
const std::vector<Route>& deviceRoutes()
{
    const Layout none;
    const std::string stream = "devices/local/sensors/4321/channels/ch1/streams/timeseries/";
    static const std::vector<Route> table{
        {"devices/local/sensors/4321/",
         {{"GET", none}, {"POST", {Item::Uint, Item::String, Item::String, Item::String}}}},
        {stream + "partitions/", {{"GET", none}}},
        {stream + "data/latest/", {{"GET", none}}},
        {stream + "flow/", {{"POST", none}, {"DELETE", none}}},
        // stored unit, preferred unit, applied by the node, slope, offset
        {stream + "units/" + deviceEpoch + "/",
         {{"GET", none}, {"POST", {Item::Uint, Item::Uint, Item::Uint, Item::Uint, Item::Uint}}, {"DELETE", none}}},
        {stream + "partitions/10-hertz/data/L1/" + std::string(deviceEpoch).substr(0, 16) + "/", {{"GET", none}}},
    };
    return table;
}

// A well-formed body of the layout; the filter count of the file dialog's layout is 1.
Xdr wellFormed(const Layout& layout)
{
    Xdr body;
    for (const Item item : layout)
        if (item == Item::Uint)
            body.writeUint(1u);
        else
            body.writeString("/tmp/some text");
    return body;
}

bool readsWhole(const Layout& layout, const Xdr::Bytes& bytes)
{
    Xdr body(std::vector<Xdr::Bytes>{bytes});
    try
    {
        for (const Item item : layout)
            if (item == Item::Uint)
                body.readUint();
            else
                body.readString();
    }
    catch (const ApiCallHandler::Error_InvalidXdrData&)
    {
        return false;
    }
    return true;
}

struct BadBody
{
    std::string kind;
    Xdr::Bytes bytes;
    bool truncated = false;
};

// Bodies of megabytes: random bytes, and bytes that read as the largest lengths.
const std::vector<BadBody>& largeBodies()
{
    static const std::vector<BadBody> bodies = []
    {
        std::mt19937 random(41);
        Xdr::Bytes bytes(4 * 1024 * 1024);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        return std::vector<BadBody>{{"4 MiB random", bytes}, {"8 MiB of FF", Xdr::Bytes(8 * 1024 * 1024, 0xFF)}};
    }();
    return bodies;
}

std::vector<BadBody> randomBodies(int count)
{
    std::mt19937 random(17);
    std::vector<BadBody> bodies;
    for (int i = 0; i < count; ++i)
    {
        Xdr::Bytes bytes(random() % 64);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random() % (i % 2 ? 256 : 8)); // small values make short lengths
        bodies.push_back({"random " + std::to_string(i), bytes});
    }
    return bodies;
}

// Bodies the layout cannot read: every cut of a well-formed one, lengths beyond the body, bodies of
// megabytes, random bytes. (A random body that happens to read whole is no bad body and is left out.)
std::vector<BadBody> badBodies(const Layout& layout)
{
    std::vector<BadBody> bodies;
    const Xdr whole = wellFormed(layout);
    for (std::size_t length = 0; length < whole.size(); ++length)
        bodies.push_back({"cut at " + std::to_string(length), Xdr::Bytes(whole.begin(), whole.begin() + length), true});

    const std::size_t firstLength = layout[0] == Item::String ? 0 : 4;
    for (const std::uint32_t claimed : {0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFCu, 0x00100000u})
    {
        Xdr::Bytes bytes(whole.begin(), whole.end());
        if (firstLength + 4 <= bytes.size())
            for (int i = 0; i < 4; ++i)
                bytes[firstLength + i] = static_cast<std::uint8_t>(claimed >> (24 - 8 * i));
        bodies.push_back({"length " + std::to_string(claimed), bytes});
    }
    const auto& large = largeBodies();
    bodies.insert(bodies.end(), large.begin(), large.end());
    const std::vector<BadBody> random = randomBodies(24);
    bodies.insert(bodies.end(), random.begin(), random.end());
    std::erase_if(bodies, [&](const BadBody& body) { return readsWhole(layout, body.bytes); });
    return bodies;
}

// What a method the route refuses is sent: no body, a few random ones, megabytes.
std::vector<BadBody> bodiesForRefusedMethods()
{
    std::vector<BadBody> bodies{{"no body", {}}};
    const std::vector<BadBody> random = randomBodies(4);
    bodies.insert(bodies.end(), random.begin(), random.end());
    bodies.push_back(largeBodies().front());
    return bodies;
}

struct Reply
{
    int status = 0;
    std::string mimeType;
    std::string body;
};

class BadApiBodies : public Quennix::testing::RepositoryTest
{
protected:
    // Sends the request through the hook and reads the reply as the browser does; fails on a hang.
    Reply send(const std::string& method, const std::string& path, const Xdr::Bytes& body)
    {
        const std::string url = client::serviceOrigin() + "/Quennix/" + path + "?version=1";
        const auto request = std::make_shared<client::PlainRequest>(method, url, client::PostData{body});
        const client::ResourceHandlerPtr handler = client::ClientHandlerStd::handlerForUrl(request);
        Reply reply;
        if (!handler)
        {
            ADD_FAILURE() << method << " " << path << ": no handler";
            return reply;
        }
        const auto callback = std::make_shared<QuennixTest::WaitableCallback>();
        EXPECT_TRUE(handler->ProcessRequest(request, callback));
        if (!callback->waitForContinue(std::chrono::seconds(60)))
        {
            ADD_FAILURE() << method << " " << path << ": no reply within a minute";
            return reply;
        }
        client::Response response;
        std::int64_t length = 0;
        std::string redirect;
        handler->GetResponseHeaders(response, length, redirect);
        reply.status = response.GetStatus();
        reply.mimeType = response.GetMimeType();
        char slice[4096];
        int read = 0;
        while (handler->ReadResponse(slice, sizeof slice, read, nullptr))
            reply.body.append(slice, static_cast<std::size_t>(read));
        return reply;
    }

    // Sends every bad body to every method of the routes and checks each reply; gives how many were sent.
    std::size_t sendBadBodies(const std::vector<Route>& table)
    {
        std::size_t sent = 0;
        for (const Route& route : table)
            for (const std::string& method : allMethods)
            {
                const auto accepted = std::find_if(route.methods.begin(), route.methods.end(),
                                                   [&](const Method& m) { return m.name == method; });
                const bool refused = accepted == route.methods.end();
                // A method that reads no body is not sent bodies: they are not bad for it.
                if (!refused && accepted->body.empty())
                    continue;
                for (const BadBody& body : refused ? bodiesForRefusedMethods() : badBodies(accepted->body))
                {
                    const std::string code = errorCodeOf(send(method, route.path, body.bytes));
                    const std::string what = method + " " + route.path + " with " + body.kind;
                    // A body over its route family's limit is refused before the route, whatever the method.
                    if (body.bytes.size() > ApiCallHandler::bodyLimitOf("/Quennix/" + route.path))
                        EXPECT_EQ(code, "400-007") << what;
                    else if (refused)
                        EXPECT_EQ(code, "405-001") << what;
                    else if (body.truncated)
                        EXPECT_EQ(code, "400-007") << what;
                    else
                        EXPECT_TRUE(std::regex_match(code, std::regex(R"([45]\d\d-\d{3})"))) << what << ": " << code;
                    ++sent;
                }
            }
        return sent;
    }

    // Opens the repository: the routes that keep their state there answer only once it is.
    void initialise()
    {
        ASSERT_EQ(send("POST", "devices/local/init", {}).status, 201);
        ASSERT_TRUE(Quennix::testing::waitForInit());
    }

    // The error code of a JSON error reply, or a text saying what is wrong with the reply.
    static std::string errorCodeOf(const Reply& reply)
    {
        if (reply.status < 400 || reply.status > 599)
            return "status " + std::to_string(reply.status) + ": " + reply.body.substr(0, 200);
        if (reply.mimeType != "application/json")
            return "MIME type " + reply.mimeType;
        boost::system::error_code error;
        const boost::json::value json = boost::json::parse(reply.body, error);
        if (error || !json.is_object())
            return "not a JSON object: " + reply.body.substr(0, 200);
        const auto* code = json.as_object().if_contains("errorcode");
        const auto* message = json.as_object().if_contains("message");
        if (!code || !code->is_string() || !message || !message->is_string())
            return "no errorcode and message: " + reply.body.substr(0, 200);
        const std::string text(code->as_string());
        static const std::regex shape(R"(\d{3}-\d{3})");
        if (!std::regex_match(text, shape) || std::stoi(text.substr(0, 3)) != reply.status)
            return "error code " + text + " with status " + std::to_string(reply.status);
        return text;
    }
};

} // namespace

TEST_F(BadApiBodies, TheTableNamesEveryTopLevelRoute)
{
    std::set<std::string> listed;
    for (const Route& route : routes())
        listed.insert("^" + route.path + "$");
    for (const RouteEntry& entry : topLevelRoutes())
        EXPECT_TRUE(listed.count(entry.pattern)) << entry.pattern << " has no row in this test's table";
}

TEST_F(BadApiBodies, EveryRouteAnswersBadBodiesWithAJsonError)
{
    ASSERT_NO_FATAL_FAILURE(initialise());
    EXPECT_GT(sendBadBodies(routes()), 500u);
}

TEST_F(BadApiBodies, EveryRouteBelowASensorAnswersBadBodiesWithAJsonError)
{
    ASSERT_NO_FATAL_FAILURE(initialise());
    DeviceRepo& repository = DeviceRepo::instance();
    repository.newWirelessSensor(4321, 1, "base-9");
    const std::shared_ptr<Channel> channel = repository.findWirelessSensor("4321")->ensureChannel("ch1");
    const std::uint64_t epoch = std::stoull(deviceEpoch);
    for (std::uint64_t point = 0; point < 20; ++point)
        channel->addDataPoint(vexa::Timestamp(epoch + point * 100'000'000, vexa::Timestamp::EPOCH_UNIX),
                              SampleRate(SampleRate::hertz, 10),
                              vexa::DataPoint(vexa::valueType_float, static_cast<float>(point)), ValueFormat::float32,
                              true);
    // Each route answers when asked properly, so the bad bodies reach the route itself.
    for (const Route& route : deviceRoutes())
        EXPECT_EQ(send("GET", route.path, {}).status, route.path.ends_with("flow/") ? 405 : 200) << route.path;
    EXPECT_GT(sendBadBodies(deviceRoutes()), 100u);
}

// Paths below a device: before the repository is initialised each is locked (503-002), whatever the method
// and the body.
TEST_F(BadApiBodies, DevicePathsAnswerAnyBodyWithAJsonError)
{
    for (const char* path :
         {"devices/base-1/config", "devices/local/sensors/node-7/channels/ch1/", "devices/local/basestations/b/x"})
        for (const std::string& method : allMethods)
            for (const BadBody& body : bodiesForRefusedMethods())
            {
                // A body over the limit is refused before the path is looked at.
                EXPECT_EQ(errorCodeOf(send(method, path, body.bytes)),
                          body.bytes.size() > ApiCallHandler::bodyLimit ? "400-007" : "503-002")
                    << method << " " << path << " with " << body.kind;
            }
}
