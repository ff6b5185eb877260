// The "config" reply of every command id the constants document names, as a simulated device of the richest
// model answers it, is the golden fixture the page's configuration decoder is tested with
// (tests/fixtures/inertial/config-replies.json). A change of the route's layout shows here and, through the
// fixture, in the page's tests. QUENNIX_WRITE_FIXTURES=1 writes the file anew instead of comparing.
#include "Backend/constants/FrontendConstants.h"
#include "InertialRouteFixture.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

const std::string fixturePath = testsupport::sourcePath("tests/fixtures/inertial/config-replies.json");
const std::string postFixturePath = testsupport::sourcePath("tests/fixtures/inertial/config-post.json");

std::string hexOf(const Xdr::Bytes& bytes, std::size_t from)
{
    std::string text;
    for (std::size_t at = from; at < bytes.size(); ++at)
    {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[at]));
        text += digits;
    }
    return text;
}

Xdr::Bytes bytesOf(const std::string& hex)
{
    Xdr::Bytes bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

// Command id -> name, from the page's own constants.
std::map<std::uint32_t, std::string> commandNames()
{
    const boost::json::object document = boost::json::parse(buildFrontendConstants()).as_object();
    std::map<std::uint32_t, std::string> names;
    for (const auto& [key, value] : document.at("VEXA").at("GyxTypes").at("Command").as_object())
        if (value.is_string())
            names[static_cast<std::uint32_t>(std::stoul(std::string(key)))] = std::string(value.as_string());
    return names;
}

class InertialConfigFixtures : public InertialRouteTest
{
};

TEST_F(InertialConfigFixtures, EveryReadableKeyAnswersAsTheFixtureHoldsIt)
{
    Device sim = connect("fixtures", {"--model", "model_opx_pw7_gnss_ins"});
    std::string text = "{\n\"comment\": \"The fields of every key a config GET answers (after its count and key), in "
                       "hex, from a simulated model_opx_pw7_gnss_ins. Written by backend_tests "
                       "(InertialConfigFixtures) from the route's own key table; read by tests/web/inertial.\",\n"
                       "\"keys\": [\n";
    bool first = true;
    int readable = 0;
    for (const auto& [key, name] : commandNames())
    {
        Xdr::Bytes reply;
        if (bridgeErrorOf([&] { reply = callRaw(*sim.sensor, "GET", "config", "key=" + std::to_string(key)); }) !=
            "no error")
            continue; // the device lacks it
        ASSERT_GE(reply.size(), 8u) << name;
        const std::string fields = hexOf(reply, 8);
        if (fields.empty())
            continue; // write only
        ++readable;
        text += std::string(first ? "" : ",\n") + "{\"key\": " + std::to_string(key) + ", \"name\": \"" + name +
                "\", \"fields\": \"" + fields + "\"}";
        first = false;
    }
    text += "\n]\n}\n";
    EXPECT_GT(readable, 50);
    if (const char* write = std::getenv("QUENNIX_WRITE_FIXTURES"); write != nullptr && std::string(write) == "1")
    {
        std::ofstream(fixturePath, std::ios::binary) << text;
        return;
    }
    std::ifstream file(fixturePath, std::ios::binary);
    ASSERT_TRUE(file) << fixturePath;
    std::ostringstream stored;
    stored << file.rdbuf();
    EXPECT_EQ(stored.str(), text) << "run backend_tests with QUENNIX_WRITE_FIXTURES=1 to write " << fixturePath;
}

// The body the page's encoder writes for a change set of several keys is what the route takes: each key reads
// back with the fields that were written.
TEST_F(InertialConfigFixtures, ThePagesChangeSetBodyWritesEveryKeyAsSent)
{
    std::ifstream file(postFixturePath, std::ios::binary);
    ASSERT_TRUE(file) << postFixturePath;
    std::ostringstream text;
    text << file.rdbuf();
    const boost::json::object fixture = boost::json::parse(text.str()).as_object();
    Device sim = connect("post", {"--model", "model_opx_pw7_gnss_ins"});
    const Xdr::Bytes bytes = bytesOf(std::string(fixture.at("body").as_string()));
    Xdr body;
    body.insert(body.end(), bytes.begin(), bytes.end());
    callRaw(*sim.sensor, "POST", "config", "", body);
    for (const auto& entry : fixture.at("keys").as_array())
    {
        const boost::json::object& key = entry.as_object();
        const Xdr::Bytes reply =
            callRaw(*sim.sensor, "GET", "config", "key=" + std::to_string(key.at("key").as_int64()));
        EXPECT_EQ(hexOf(reply, 8), std::string(key.at("fields").as_string())) << key.at("name").as_string();
    }
}

} // namespace
