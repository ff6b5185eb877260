/*
 * Checks the library's exception types: their default and custom texts, the base classes they can
 * be caught through, their codes and node addresses, and how a configuration error composes its
 * message. The first test is table-driven: each row holds a closure that throws, and caughtAs
 * turns the outcome into a string, so a wrong base, a missing throw and a wrong text all surface
 * as a string mismatch. The remaining tests build or throw errors directly and read their
 * accessors.
 */
#include "vexa/core/Error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

// One table row. The closure must throw the concrete type itself, because the handler in caughtAs
// is chosen by the type of the thrown object; the name only labels a failed expectation.
struct ErrorCase
{
    const char* name;
    std::function<void()> raise;
    std::string text;
};

// Each throw is caught through the base the API bridge relies on, so a wrong base fails here.
template <typename Base> std::string caughtAs(const std::function<void()>& raise)
{
    try
    {
        raise();
    }
    catch (const Base& e)
    {
        // Catching by reference keeps the derived object's text, and returning a std::string
        // copies that text before the exception is destroyed.
        return e.what();
    }
    catch (...)
    {
        return "<not caught by the expected base>";
    }
    return "<nothing thrown>";
}

TEST(ErrorTest, DefaultTextsAndBases)
{
    using namespace vexa;
    // The node variant must derive from Error_Communication to pass here. Its address, 7, does not
    // appear in the text.
    const ErrorCase communication[] = {
        {"Communication", [] { throw Error_Communication(); }, "Failed to communicate with the device."},
        {"Communication text", [] { throw Error_Communication("gone"); }, "gone"},
        {"NodeCommunication", [] { throw Error_NodeCommunication(7); },
         "Failed to communicate with the Wireless Node."},
        {"NodeCommunication text", [] { throw Error_NodeCommunication(7, "No reply"); }, "No reply"},
    };
    for (const auto& c : communication)
        EXPECT_EQ(caughtAs<Error_Communication>(c.raise), c.text) << c.name;

    // A number alone sets the code and leaves the default text, while the TCP server error appends
    // its address to the fixed prefix.
    const ErrorCase connection[] = {
        {"Connection", [] { throw Error_Connection(); }, "Connection error."},
        {"Connection code", [] { throw Error_Connection(5); }, "Connection error."},
        {"InvalidSerialPort", [] { throw Error_InvalidSerialPort(2); }, "Invalid Com Port."},
        {"InvalidTcpServer", [] { throw Error_InvalidTcpServer(111, "10.0.0.1:5000"); },
         "Invalid TCP/IP Server: 10.0.0.1:5000"},
        {"InvalidUnixSocket", [] { throw Error_InvalidUnixSocket("socket"); }, "socket"},
    };
    for (const auto& c : connection)
        EXPECT_EQ(caughtAs<Error_Connection>(c.raise), c.text) << c.name;

    const ErrorCase plain[] = {
        {"NotSupported", [] { throw Error_NotSupported(); }, "This feature is not supported."},
        {"NotSupported text", [] { throw Error_NotSupported("No poll."); }, "No poll."},
        {"NoData", [] { throw Error_NoData("Nothing yet."); }, "Nothing yet."},
        {"BadDataType", [] { throw Error_BadDataType(); }, "Data was accessed using the wrong data type."},
        {"UnknownSampleRate", [] { throw Error_UnknownSampleRate(); }, "Unknown Sample Rate."},
        {"GyxCmdFailed", [] { throw Error_GyxCmdFailed(); }, "The Inertial command has failed."},
        {"GyxCmdFailed text", [] { throw Error_GyxCmdFailed("Ping failed", 3); }, "Ping failed"},
        {"Error", [] { throw Error("plain"); }, "plain"},
    };
    for (const auto& c : plain)
    {
        // The closure runs once per expectation, so each base is tried with a freshly thrown
        // object.
        EXPECT_EQ(caughtAs<Error>(c.raise), c.text) << c.name;
        EXPECT_EQ(caughtAs<std::exception>(c.raise), c.text) << c.name;
    }
}

TEST(ErrorTest, CodesAndAddresses)
{
    using namespace vexa;
    // Without an explicit code the result is -1, whether or not a text was given.
    EXPECT_EQ(Error_Connection().code(), -1);
    EXPECT_EQ(Error_Connection("text").code(), -1);
    EXPECT_EQ(Error_Connection(12).code(), 12);
    EXPECT_EQ(Error_Connection("text", 13).code(), 13);
    EXPECT_EQ(Error_InvalidSerialPort(2).code(), 2);
    EXPECT_EQ(Error_InvalidTcpServer(111, "host").code(), 111);

    // Throwing or storing an exception may copy it, so a copy must carry both the code and the
    // text.
    Error_Connection original("lost", 104);
    Error_Connection copy(original);
    EXPECT_EQ(copy.code(), 104);
    EXPECT_STREQ(copy.what(), "lost");

    EXPECT_EQ(Error_GyxCmdFailed().code(), -1);
    EXPECT_EQ(Error_GyxCmdFailed("x").code(), -1);
    EXPECT_EQ(Error_GyxCmdFailed("x", 3).code(), 3);
    EXPECT_EQ(Error_NodeCommunication(65535).nodeAddress(), 65535u);
}

TEST(ErrorTest, InvalidConfigJoinsIssueDescriptionsInOrderNamingEachOnce)
{
    using namespace vexa;
    // With no issues only the prefix remains, without a trailing space.
    EXPECT_STREQ(Error_InvalidConfig({}).what(), "Invalid Configuration:");

    const ConfigIssues issues = {
        ConfigIssue(ConfigIssue::SAMPLING_MODE, "A"),
        ConfigIssue(ConfigIssue::INPUT_RANGE, "B", ChannelMask(0x0005)),
        ConfigIssue(ConfigIssue::DATA_FORMAT, "A"),
    };
    Error_InvalidConfig error(issues);
    // One problem reported under two options appears once in the message; both issues stay.
    EXPECT_STREQ(error.what(), "Invalid Configuration: A B");
    ASSERT_EQ(error.issues().size(), 3u);
    EXPECT_EQ(error.issues()[1].id(), ConfigIssue::INPUT_RANGE);
    EXPECT_TRUE(error.issues()[1].hasChannelMask());
    EXPECT_EQ(error.issues()[1].channelMask().toMask(), 0x0005);
    EXPECT_FALSE(error.issues()[0].hasChannelMask());

    try
    {
        // Thrown as the derived type but caught as its base: the reference preserves the whole
        // object, so dynamic_cast can recover the node address 321. Catching by value would slice
        // it off.
        throw Error_InvalidNodeConfig({ConfigIssue(ConfigIssue::SAMPLING_MODE, "Bad mode.")}, 321);
    }
    catch (const Error_InvalidConfig& e)
    {
        EXPECT_STREQ(e.what(), "Invalid Configuration: Bad mode.");
        EXPECT_EQ(e.issues().size(), 1u);
        const auto* node = dynamic_cast<const Error_InvalidNodeConfig*>(&e);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->nodeAddress(), 321u);
    }
}

} // namespace
