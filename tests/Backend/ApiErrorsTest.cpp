/*
 * Checks that the error classes of ApiCallHandler, the rows of apiErrorTable() and the result of
 * translateException agree on HTTP status, status text, error code and message. The tests reduce
 * an error to the base type Error and hand it to expectError, which compares those four values.
 * Two tests list the expected texts by hand, while another derives them from the table rows and
 * builds each class through the map in builders(). The rest cover how a detail is punctuated, how
 * codes are padded, which base classes catch a leaf, and the JSON form.
 */
#include "Backend/ApiCallHandler.h"
#include "Backend/ApiErrorTable.h"

#include "vexa/core/Error.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>

using Quennix::ApiCallHandler;
using Error = ApiCallHandler::Error;

namespace
{

// Holds borrowed pointers, not copies. Literals live for the whole program, but text built at run
// time must be kept in a named string until expectError has returned, as the table test does with
// its code and message.
struct Expected
{
    int status;
    const char* statusText;
    const char* code;
    const char* message;
};

// Uses EXPECT rather than ASSERT, so one wrong case reports all of its differing values and the
// loop that called it goes on to the next case. The label is what tells the cases of a loop apart
// in the output.
void expectError(const Error& error, const Expected& expected, const std::string& label)
{
    EXPECT_EQ(error.httpStatus, expected.status) << label;
    EXPECT_EQ(error.statusText(), expected.statusText) << label;
    EXPECT_EQ(error.errorCode(), expected.code) << label;
    // what() returns a C string, so the characters have to be compared with EXPECT_STREQ;
    // EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(error.what(), expected.message) << label;
}

// Turns a callable that throws into the Error that translateException makes of it. The result is
// returned by value as the base type, so a case can check only what survives in Error itself:
// status, code and message.
Error translated(std::function<void()> fail)
{
    try
    {
        fail();
    }
    catch (...)
    {
        // std::current_exception() refers to the caught exception only while a handler is active,
        // so the translation has to happen inside this block.
        return ApiCallHandler::translateException(std::current_exception());
    }
    // Reached only when fail() returned normally. It stands outside the try block, so the catch
    // above cannot turn it into an Error, and a case that forgets to throw fails its test through
    // an uncaught exception.
    throw std::logic_error("nothing thrown");
}

} // namespace

TEST(ApiErrors, EveryLeafHasItsStatusCodeAndMessage)
{
    using H = ApiCallHandler;
    // The array stores plain Error objects, so each leaf is copied down to its base and the values
    // must live there rather than in overrides of the leaf. Classes that can be built both ways
    // appear twice: without a detail the text is "Invalid XDR Data.", with "d" it is "Invalid XDR
    // Data: d.". The Vexa classes pass their text through as it is, so "m" stays "m" with no full
    // stop added.
    const std::pair<Error, Expected> cases[] = {
        {H::Error_MissingInputParameter("id"), {400, "Bad Request", "400-001", "id parameter not specified."}},
        {H::Error_InvalidXdrData(), {400, "Bad Request", "400-007", "Invalid XDR Data."}},
        {H::Error_InvalidXdrData("d"), {400, "Bad Request", "400-007", "Invalid XDR Data: d."}},
        {H::Error_Filesystem("x"), {403, "Forbidden", "403-001", "A filesystem operation failed: x."}},
        {H::Error_MissingSensor("s"),
         {404, "Not Found", "404-001", "A Sensor name was used that doesn't exist (Sensor: s)."}},
        {H::Error_MissingChannel(), {404, "Not Found", "404-002", "A Channel name was used that doesn't exist."}},
        {H::Error_MissingTimeSeriesStream(),
         {404, "Not Found", "404-003", "Specified Channel does not have any time-series streams."}},
        {H::Error_MissingMatrixStream(),
         {404, "Not Found", "404-005", "Specified Channel does not have any matrix streams."}},
        {H::Error_MissingHistogramStream(),
         {404, "Not Found", "404-010", "Specified Channel does not have any histogram streams."}},
        {H::Error_MissingBaseStation(),
         {404, "Not Found", "404-012", "A BaseStation name was used that doesn't exist."}},
        {H::Error_MissingBaseStation("b"),
         {404, "Not Found", "404-012", "A BaseStation name was used that doesn't exist (BaseStation: b)."}},
        {H::Error_NotInProgress(), {404, "Not Found", "404-013", "The stateful activity is not in progress."}},
        {H::Error_NotInProgress("sweep"),
         {404, "Not Found", "404-013", "The stateful activity (sweep) is not in progress."}},
        {H::Error_HttpMethodNotAllowed("PUT"), {405, "Method Not Allowed", "405-001", "Method (PUT) Not Allowed."}},
        {H::Error_AlreadyInProgress(), {409, "Conflict", "409-001", "A stateful activity is already in progress."}},
        {H::Error_Unknown(), {500, "Internal Server Error", "500-001", "Unknown Error Occurred."}},
        {H::Error_Unknown("t"), {500, "Internal Server Error", "500-001", "Unknown Error Occurred: t."}},
        {H::Error_Hresult("h"), {500, "Internal Server Error", "500-002", "Hresult Error Occurred: h."}},
        {H::Error_VexaBadDataType("m"), {500, "Internal Server Error", "500-003", "m"}},
        {H::Error_VexaCommunication("m"), {500, "Internal Server Error", "500-004", "m"}},
        {H::Error_VexaConnection("m"), {500, "Internal Server Error", "500-005", "m"}},
        {H::Error_VexaGyxCmdFailed("m"), {500, "Internal Server Error", "500-006", "m"}},
        {H::Error_VexaInvalidConfig("m"), {500, "Internal Server Error", "500-007", "m"}},
        {H::Error_VexaInvalidNodeConfig("m"), {500, "Internal Server Error", "500-008", "m"}},
        {H::Error_VexaInvalidSerialPort("m"), {500, "Internal Server Error", "500-009", "m"}},
        {H::Error_VexaInvalidTcpServer("m"), {500, "Internal Server Error", "500-010", "m"}},
        {H::Error_VexaInvalidUnixSocket("m"), {500, "Internal Server Error", "500-011", "m"}},
        {H::Error_VexaNoData("m"), {500, "Internal Server Error", "500-012", "m"}},
        {H::Error_VexaNodeCommunication("m"), {500, "Internal Server Error", "500-013", "m"}},
        {H::Error_VexaNotSupported("m"), {500, "Internal Server Error", "500-014", "m"}},
        {H::Error_VexaUnknownSampleRate("m"), {500, "Internal Server Error", "500-015", "m"}},
        {H::Error_NotConnected(), {503, "Service Unavailable", "503-001", "The device is not connected."}},
        {H::Error_NotConnected("d"), {503, "Service Unavailable", "503-001", "The device (d) is not connected."}},
        {H::Error_TargetLocked(), {503, "Service Unavailable", "503-002", "The target of the command is locked."}},
        {H::Error_TargetLocked("Must initialize local device"),
         {503, "Service Unavailable", "503-002", "The target of the command is locked: Must initialize local device."}},
        {H::Error_DuplicateDevice("/dev/ttyUSB0"),
         {503, "Service Unavailable", "503-003", "A device is already connected on /dev/ttyUSB0."}},
    };
    // The code serves as label although two cases may share it, as both 400-007 cases do; the
    // expected message printed with a failure then shows which one it was.
    for (const auto& [error, expected] : cases)
        expectError(error, expected, expected.code);
}

// How each class of the table is built: without an argument, and with the thrower's text.
struct Builders
{
    // Empty when the class cannot be built without an argument. The table test compares this with
    // nullptr, so an entry must stay empty rather than hold a substitute.
    std::function<Error()> plain;
    // Empty when the class takes no text. The argument is the raw detail, before it is set into
    // the row's pattern.
    std::function<Error(const std::string&)> detailed;
};

// Keyed by the className of a table row. The map is a function-local static returned by reference,
// so separate calls yield the same object; the table test depends on that when it compares an
// iterator from one call with end() from another.
const std::map<std::string, Builders>& builders()
{
    using H = ApiCallHandler;
    // A nullptr here becomes an empty std::function, which is how an entry states that its class
    // lacks that constructor. A new backend class needs an entry here as well as its row, or the
    // table test fails on one side or the other.
    static const std::map<std::string, Builders> table{
        {"MissingInputParameter", {nullptr, [](const std::string& d) { return H::Error_MissingInputParameter(d); }}},
        {"InvalidXdrData",
         {[] { return H::Error_InvalidXdrData(); }, [](const std::string& d) { return H::Error_InvalidXdrData(d); }}},
        {"Filesystem", {nullptr, [](const std::string& d) { return H::Error_Filesystem(d); }}},
        {"MissingSensor", {nullptr, [](const std::string& d) { return H::Error_MissingSensor(d); }}},
        {"MissingChannel", {[] { return H::Error_MissingChannel(); }, nullptr}},
        {"MissingTimeSeriesStream", {[] { return H::Error_MissingTimeSeriesStream(); }, nullptr}},
        {"MissingMatrixStream", {[] { return H::Error_MissingMatrixStream(); }, nullptr}},
        {"MissingHistogramStream", {[] { return H::Error_MissingHistogramStream(); }, nullptr}},
        {"MissingBaseStation",
         {[] { return H::Error_MissingBaseStation(); },
          [](const std::string& d) { return H::Error_MissingBaseStation(d); }}},
        {"NotInProgress",
         {[] { return H::Error_NotInProgress(); }, [](const std::string& d) { return H::Error_NotInProgress(d); }}},
        {"HttpMethodNotAllowed", {nullptr, [](const std::string& d) { return H::Error_HttpMethodNotAllowed(d); }}},
        {"AlreadyInProgress", {[] { return H::Error_AlreadyInProgress(); }, nullptr}},
        {"Unknown", {[] { return H::Error_Unknown(); }, [](const std::string& d) { return H::Error_Unknown(d); }}},
        {"Hresult", {nullptr, [](const std::string& d) { return H::Error_Hresult(d); }}},
        {"VexaBadDataType", {nullptr, [](const std::string& d) { return H::Error_VexaBadDataType(d); }}},
        {"VexaCommunication", {nullptr, [](const std::string& d) { return H::Error_VexaCommunication(d); }}},
        {"VexaConnection", {nullptr, [](const std::string& d) { return H::Error_VexaConnection(d); }}},
        {"VexaGyxCmdFailed", {nullptr, [](const std::string& d) { return H::Error_VexaGyxCmdFailed(d); }}},
        {"VexaInvalidConfig", {nullptr, [](const std::string& d) { return H::Error_VexaInvalidConfig(d); }}},
        {"VexaInvalidNodeConfig", {nullptr, [](const std::string& d) { return H::Error_VexaInvalidNodeConfig(d); }}},
        {"VexaInvalidSerialPort", {nullptr, [](const std::string& d) { return H::Error_VexaInvalidSerialPort(d); }}},
        {"VexaInvalidTcpServer", {nullptr, [](const std::string& d) { return H::Error_VexaInvalidTcpServer(d); }}},
        {"VexaInvalidUnixSocket", {nullptr, [](const std::string& d) { return H::Error_VexaInvalidUnixSocket(d); }}},
        {"VexaNoData", {nullptr, [](const std::string& d) { return H::Error_VexaNoData(d); }}},
        {"VexaNodeCommunication", {nullptr, [](const std::string& d) { return H::Error_VexaNodeCommunication(d); }}},
        {"VexaNotSupported", {nullptr, [](const std::string& d) { return H::Error_VexaNotSupported(d); }}},
        {"VexaUnknownSampleRate", {nullptr, [](const std::string& d) { return H::Error_VexaUnknownSampleRate(d); }}},
        {"NotConnected",
         {[] { return H::Error_NotConnected(); }, [](const std::string& d) { return H::Error_NotConnected(d); }}},
        {"TargetLocked",
         {[] { return H::Error_TargetLocked(); }, [](const std::string& d) { return H::Error_TargetLocked(d); }}},
        {"DuplicateDevice", {nullptr, [](const std::string& d) { return H::Error_DuplicateDevice(d); }}},
    };
    return table;
}

// Compares table and classes in both directions: each row that names a class must find a builder,
// and the count at the end shows that no builder is left without a row.
TEST(ApiErrors, EveryClassAnswersWithItsRowOfTheTable)
{
    std::set<std::string> classes;
    for (const Quennix::ApiErrorRow& row : Quennix::apiErrorTable())
    {
        // A row with a null className has no class in the backend to build, so it takes no part in
        // this comparison.
        if (!row.className)
            continue;
        classes.insert(row.className);
        const auto found = builders().find(row.className);
        // ASSERT, because the lines below dereference the iterator; going on with end() would be
        // undefined behaviour.
        ASSERT_NE(found, builders().end()) << row.className << " has no class here";
        // A row has a text exactly where its class has the constructor that uses it.
        EXPECT_EQ(row.text != nullptr, found->second.plain != nullptr) << row.className;
        EXPECT_EQ(row.detailText != nullptr, found->second.detailed != nullptr) << row.className;
        // Kept in a named variable because Expected takes only the pointer from c_str(), which has
        // to stay valid during both checks below.
        const std::string code = Error::errorCodeText(row.status, row.subCode);
        if (row.text)
            expectError(found->second.plain(),
                        {row.status, Quennix::httpStatusText(row.status), code.c_str(), row.text}, row.className);
        // The expected message is built here independently of the class, by putting the detail in
        // place of the pattern's "{}". The detail contains quotes to show that what() carries them
        // unescaped; escaping belongs to the JSON form. It does not end in a full stop, so the
        // rule for doubled stops does not come into play.
        if (row.detailText)
        {
            std::string message = row.detailText;
            // Replaces the first "{}" only, two characters long. A pattern without it makes find
            // return npos, and replace then throws std::out_of_range, which fails the test.
            message.replace(message.find("{}"), 2, "d \"x\"");
            expectError(found->second.detailed("d \"x\""),
                        {row.status, Quennix::httpStatusText(row.status), code.c_str(), message.c_str()},
                        row.className);
        }
    }
    // The ASSERT in the loop has shown that each collected name is a key of builders(), so the
    // names form a subset of the keys. Equal sizes therefore mean equal sets, and a builder
    // without a row shows up as a smaller count. Being a set, classes counts a name once even if
    // several rows carry it.
    EXPECT_EQ(classes.size(), builders().size()) << "every class of the backend has its row";
}

// A thrower's text that is a sentence of its own keeps its full stop, and the message gets no second one.
TEST(ApiErrors, ADetailEndingInAFullStopEndsTheMessageOnce)
{
    using H = ApiCallHandler;
    // In the first cases the pattern would put its own stop directly after the detail, so "Access
    // denied." must not become "Access denied..". Only that one stop is dropped: "wait..." keeps
    // its three dots and gains no fourth.
    const std::pair<Error, const char*> cases[] = {
        {H::Error_InvalidXdrData("The port 70000 is out of range."),
         "Invalid XDR Data: The port 70000 is out of range."},
        {H::Error_Unknown("KivoPro already exists."), "Unknown Error Occurred: KivoPro already exists."},
        {H::Error_Filesystem("Cannot remove the folder."), "A filesystem operation failed: Cannot remove the folder."},
        {H::Error_Hresult("Access denied."), "Hresult Error Occurred: Access denied."},
        {H::Error_TargetLocked("Cannot delete current active Data Repository."),
         "The target of the command is locked: Cannot delete current active Data Repository."},
        {H::Error_DuplicateDevice("base-1."), "A device is already connected on base-1."},
        // Not a full stop of its own: the pattern's follows.
        {H::Error_Unknown("Failed to write file: /home/a/b"),
         "Unknown Error Occurred: Failed to write file: /home/a/b."},
        {H::Error_Unknown("wait..."), "Unknown Error Occurred: wait..."},
        // The stop of a pattern that goes on after the detail is its own.
        {H::Error_MissingInputParameter("a.b."), "a.b. parameter not specified."},
        {H::Error_NotInProgress("Sweep."), "The stateful activity (Sweep.) is not in progress."},
    };
    for (const auto& [error, message] : cases)
        EXPECT_STREQ(error.what(), message);
}

TEST(ApiErrors, EachCodeHasOneRowAndTheFixedSubCodesOfTheirStatuses)
{
    std::set<std::string> codes;
    for (const Quennix::ApiErrorRow& row : Quennix::apiErrorTable())
    {
        // insert() reports false in second when the code is already in the set, so this fails on
        // the second row that forms the same code.
        EXPECT_TRUE(codes.insert(Error::errorCodeText(row.status, row.subCode)).second) << row.status << row.subCode;
        // Rows of these statuses must all use sub-code 1. Together with the uniqueness check
        // above, that allows at most one row for each of the three statuses.
        if (row.status == 403 || row.status == 405 || row.status == 409)
        {
            EXPECT_EQ(row.subCode, 1) << (row.className ? row.className : "");
        }
    }
    // Codes that only one side knows.
    EXPECT_EQ(Quennix::apiErrorRow(Quennix::ApiErrorId::DuplicateDevice).pageName, nullptr);
}

TEST(ApiErrors, ErrorCodeTextHasThreeDigitsEach)
{
    // The sub-code is padded with zeros on the left to three digits: 3 gives 003, 13 gives 013,
    // and 0 is still written out as 000.
    EXPECT_EQ(Error::errorCodeText(500, 3), "500-003");
    EXPECT_EQ(Error::errorCodeText(404, 13), "404-013");
    EXPECT_EQ(Error::errorCodeText(400, 0), "400-000");
}

TEST(ApiErrors, LeavesAreCaughtAsTheirIntermediateClass)
{
    // EXPECT_THROW passes only if a catch clause for the named type takes the exception, so these
    // lines pin the public inheritance that lets a caller handle a whole family at once. The last
    // one also ties the leaves to the standard hierarchy, where a handler for std::runtime_error
    // can read what().
    EXPECT_THROW(throw ApiCallHandler::Error_Filesystem("x"), ApiCallHandler::_Error_Forbidden);
    EXPECT_THROW(throw ApiCallHandler::Error_MissingChannel(), ApiCallHandler::Error_NotFound);
    EXPECT_THROW(throw ApiCallHandler::Error_VexaNoData("x"), ApiCallHandler::_Error_InternalServer);
    EXPECT_THROW(throw ApiCallHandler::Error_TargetLocked(), std::runtime_error);
}

TEST(ApiErrors, DeviceLibraryErrorsMapInCatchOrder)
{
    // Two issues, so that the expected text "Invalid Configuration: A B" shows both the order and
    // the single space between their descriptions.
    const vexa::ConfigIssues issues{vexa::ConfigIssue(vexa::ConfigIssue::SAMPLE_RATE, "A"),
                                    vexa::ConfigIssue(vexa::ConfigIssue::SWEEPS, "B")};
    // A handler for a base class takes derived exceptions too, so specific classes must be tried
    // before general ones: a node communication error has to give 500-013 and not the 500-004 of
    // plain communication. What has no code of its own ends as 500-001, with its what() text as
    // detail, or with none for a thrown int. Errors that are already ApiCallHandler's come through
    // unchanged. The callables that capture issues by reference run in the loop below, while it is
    // still alive.
    const std::pair<std::function<void()>, Expected> cases[] = {
        {[] { throw vexa::Error_BadDataType(); },
         {500, "Internal Server Error", "500-003", "Data was accessed using the wrong data type."}},
        {[] { throw vexa::Error_NodeCommunication(7); },
         {500, "Internal Server Error", "500-013", "Failed to communicate with the Wireless Node."}},
        {[] { throw vexa::Error_Communication(); },
         {500, "Internal Server Error", "500-004", "Failed to communicate with the device."}},
        {[] { throw vexa::Error_InvalidSerialPort(2); },
         {500, "Internal Server Error", "500-009", "Invalid Com Port."}},
        {[] { throw vexa::Error_InvalidTcpServer(1, "10.0.0.1:5000"); },
         {500, "Internal Server Error", "500-010", "Invalid TCP/IP Server: 10.0.0.1:5000"}},
        {[] { throw vexa::Error_InvalidUnixSocket("sock"); }, {500, "Internal Server Error", "500-011", "sock"}},
        {[] { throw vexa::Error_Connection(); }, {500, "Internal Server Error", "500-005", "Connection error."}},
        {[] { throw vexa::Error_GyxCmdFailed("nack", 3); }, {500, "Internal Server Error", "500-006", "nack"}},
        {[&] { throw vexa::Error_InvalidNodeConfig(issues, 5); },
         {500, "Internal Server Error", "500-008", "Invalid Configuration: A B"}},
        {[&] { throw vexa::Error_InvalidConfig(issues); },
         {500, "Internal Server Error", "500-007", "Invalid Configuration: A B"}},
        {[] { throw vexa::Error_NoData("none yet"); }, {500, "Internal Server Error", "500-012", "none yet"}},
        {[] { throw vexa::Error_NotSupported(); },
         {500, "Internal Server Error", "500-014", "This feature is not supported."}},
        {[] { throw vexa::Error_UnknownSampleRate(); },
         {500, "Internal Server Error", "500-015", "Unknown Sample Rate."}},
        {[] { throw vexa::Error("plain"); },
         {500, "Internal Server Error", "500-001", "Unknown Error Occurred: plain."}},
        {[] { throw std::out_of_range("x"); }, {500, "Internal Server Error", "500-001", "Unknown Error Occurred: x."}},
        {[] { throw std::range_error("cannot write negative value"); },
         {500, "Internal Server Error", "500-001", "Unknown Error Occurred: cannot write negative value."}},
        {[] { throw 42; }, {500, "Internal Server Error", "500-001", "Unknown Error Occurred."}},
        {[] { throw ApiCallHandler::Error_TargetLocked("t"); },
         {503, "Service Unavailable", "503-002", "The target of the command is locked: t."}},
        {[] { throw ApiCallHandler::Error_MissingChannel(); },
         {404, "Not Found", "404-002", "A Channel name was used that doesn't exist."}},
    };
    // The message is the label here because several cases share the code 500-001.
    for (const auto& [fail, expected] : cases)
        expectError(translated(fail), expected, expected.message);
}

TEST(ApiErrors, JsonFormHasCodeThenMessage)
{
    const ApiCallHandler::Error_MissingBaseStation error("base \"7\"");
    const auto json = error.toJson();
    // ASSERT, since the next two checks dereference the first and second entries.
    ASSERT_EQ(json.size(), 2u);
    // Boost.JSON objects keep the order of insertion, so the iterators show which key was written
    // first.
    EXPECT_EQ(json.begin()->key(), "errorcode");
    EXPECT_EQ((json.begin() + 1)->key(), "message");

    const std::string text = error.toJsonText();
    // Pins the exact layout: four spaces of indent, a space on both sides of the colon and no
    // newline at the end. The quotes in the device name must come out escaped.
    EXPECT_EQ(text,
              "{\n    \"errorcode\" : \"404-012\",\n"
              "    \"message\" : \"A BaseStation name was used that doesn't exist (BaseStation: base \\\"7\\\").\"\n}");
    // Parsing the text back shows that it is valid JSON with the same content. Object equality
    // ignores the order of keys, which is why the order is checked separately above.
    EXPECT_EQ(boost::json::parse(text).as_object(), json);
}
