// The NTRIP texts without sockets: requests, refused request fields, the response header and chunked
// decoding cut at every byte, NMEA sentences from the correction port, and sourcetable records.
#include "Backend/inertial/NTRIPClientProtocol.h"

#include "support/CasterStub.h"

#include <gtest/gtest.h>

using namespace Quennix;
using namespace Quennix::ntrip;

namespace
{

// The answer fed to a header reader in two pieces cut at `cut`; the body bytes that follow it, decoded.
std::string bodyAfterCut(const std::string& answer, std::size_t cut, ResponseHeader::Result& result)
{
    ResponseHeader header(16 * 1024);
    result = header.add(answer.data(), cut);
    if (result == ResponseHeader::Result::incomplete)
        result = header.add(answer.data() + cut, answer.size() - cut);
    else
        header.add(answer.data() + cut, answer.size() - cut);
    if (result != ResponseHeader::Result::accepted)
        return header.failure();
    if (!header.chunked())
        return header.body();
    ChunkedDecoder decoder;
    std::string decoded;
    // Decoded in two pieces as well, cut at the same place within the body.
    const std::string& body = header.body();
    const std::size_t bodyCut = std::min(cut, body.size());
    EXPECT_TRUE(decoder.decode(body.data(), bodyCut, decoded));
    EXPECT_TRUE(decoder.decode(body.data() + bodyCut, body.size() - bodyCut, decoded));
    return decoded;
}

std::string chunked(const std::string& data, std::size_t piece)
{
    std::string text;
    for (std::size_t start = 0; start < data.size(); start += piece)
    {
        const std::string part = data.substr(start, piece);
        char size[16];
        std::snprintf(size, sizeof size, "%zX", part.size());
        text += std::string(size) + (start == 0 ? "; name=value" : "") + "\r\n" + part + "\r\n";
    }
    return text + "0\r\nX-Trailer: 1\r\n\r\n";
}

} // namespace

TEST(NTRIPClientProtocol, RequestsCarryCredentialsOnlyWhenBothAreGiven)
{
    EXPECT_EQ(correctionRequest("caster.example", "MOUNT1", "Agent/1", "user", "pass"),
              "GET /MOUNT1 HTTP/1.1\r\nHost: caster.example\r\nNtrip-Version: Ntrip/2.0\r\nUser-Agent: Agent/1\r\n"
              "Authorization: Basic dXNlcjpwYXNz\r\nConnection: close\r\n\r\n");
    for (const auto& [user, password] : {std::pair{"user", ""}, {"", "pass"}, {"", ""}})
        EXPECT_EQ(correctionRequest("h", "m/x%20", "A", user, password),
                  "GET /m/x%20 HTTP/1.1\r\nHost: h\r\nNtrip-Version: Ntrip/2.0\r\nUser-Agent: A\r\n"
                  "Connection: close\r\n\r\n")
            << user << "/" << password;
    EXPECT_EQ(
        sourcetableRequest("10.0.0.1", "A"),
        "GET / HTTP/1.1\r\nHost: 10.0.0.1\r\nNtrip-Version: Ntrip/2.0\r\nUser-Agent: A\r\nConnection: close\r\n\r\n");
}

TEST(NTRIPClientProtocol, FieldsThatWouldAddHeaderLinesAreRefusedByName)
{
    struct Case
    {
        std::string host, mountpoint, user, password, refused;
    };
    const Case cases[] = {
        {"caster", "MOUNT", "user", "pass", ""},
        {"caster\r\nX-Evil: 1", "MOUNT", "user", "pass", "host"},
        {"caster", "MOUNT HTTP/1.0\r\n", "user", "pass", "mountpoint"},
        {"caster", "MOUNT 2", "user", "pass", "mountpoint"},
        {"caster", "MOUNT\n", "user", "pass", "mountpoint"},
        {"caster", "MOUNT", "us\ter", "pass", "user"},
        {"caster", "MOUNT", "user", std::string("pa\0ss", 5), "password"},
        {"caster", "MOUNT", "a user", "a pass word", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusedRequestField(c.host, c.mountpoint, c.user, c.password), c.refused) << c.mountpoint;
}

TEST(NTRIPClientProtocol, EveryAnswerFormKeepsEveryBodyByteWhereverTheBytesAreCut)
{
    const std::string data = testsupport::CasterStub::payload(700);
    struct Case
    {
        const char* name;
        std::string answer;
    };
    const Case cases[] = {
        {"plain", "HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\nNtrip-Version: Ntrip/2.0\r\n\r\n" + data},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Type: gnss/data\r\n\r\n" + data},
        {"octet stream, no version header", "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + data},
        {"no content type", "HTTP/1.1 200 OK\r\nServer: caster\r\n\r\n" + data},
        {"HTTP/2, no reason phrase", "HTTP/2 200\r\ncontent-type: gnss/data\r\n\r\n" + data},
        {"chunked", "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n" + chunked(data, 97)},
        {"bare LF", "HTTP/1.1 200 OK\nContent-Type: gnss/data\n\n" + data},
        {"version 1", "ICY 200 OK\r\n" + data},
    };
    for (const Case& c : cases)
        for (std::size_t cut = 0; cut <= c.answer.size(); ++cut)
        {
            ResponseHeader::Result result{};
            ASSERT_EQ(bodyAfterCut(c.answer, cut, result), data) << c.name << " cut at " << cut;
            ASSERT_EQ(result, ResponseHeader::Result::accepted) << c.name;
        }
}

// Whatever the caster answered before it closed the connection, wherever the bytes are cut: a refusal is read
// from its status line alone, of any version, also when the blank line never comes or the line has no end.
TEST(NTRIPClientProtocol, OtherAnswersAreRefusedNamingTheirStatus)
{
    struct Case
    {
        std::string answer;
        bool closed; // the caster closes after it
        std::string failure;
        ResponseHeader::Expect expect = ResponseHeader::Expect::stream;
        bool notOffered = false;
    };
    const std::string unauthorized = "HTTP/1.0 401 Unauthorized";
    const Case cases[] = {
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\n", false, "HTTP/1.1 401 Unauthorized"},
        {"HTTP/1.1 404 Not Found\r\n\r\n", false, "HTTP/1.1 404 Not Found", ResponseHeader::Expect::stream, true},
        {"ICY 401 Unauthorized\r\n", false, "ICY 401 Unauthorized"},
        // Casters answer a mountpoint they do not have with their table, in version 1 and 2; some with a page.
        {"SOURCETABLE 200 OK\r\nSTR;A;\r\n", false, "it answered with its sourcetable", ResponseHeader::Expect::stream,
         true},
        {"HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/sourcetable\r\n\r\nSTR;A;\r\n", false,
         "it answered with its sourcetable", ResponseHeader::Expect::stream, true},
        {"HTTP/1.0 200 OK\r\ncontent-type:Text/HTML; charset=utf-8\r\n\r\n<html>", false,
         "it answered with text/html, not a data stream", ResponseHeader::Expect::stream, true},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}", true,
         "it answered with application/json, not a data stream", ResponseHeader::Expect::stream, true},
        {"", true, "the caster closed the connection without an answer"},
        {"HTTP/1.1 200 OK\r\nX-Long: " + std::string(20000, 'x'), false, "response header longer than 16384 bytes"},
        // Closed before the blank line, or never followed by one.
        {unauthorized + "\r\n", true, unauthorized},
        {unauthorized + "\r\n", false, unauthorized},
        {unauthorized + "\r\nWWW-Authenticate: Basic realm=\"NTRIP\"\r\n", true, unauthorized},
        {"HTTP/2 401\n", true, "HTTP/2 401"},
        {"HTTP/1.1 403 Forbidden\r\n", true, "HTTP/1.1 403 Forbidden"},
        {"HTTP/1.1 401 Unauthorized\r\n", true, "HTTP/1.1 401 Unauthorized", ResponseHeader::Expect::sourcetable},
        {"HTTP/1.1 404 Not Found\r\n", true, "HTTP/1.1 404 Not Found", ResponseHeader::Expect::sourcetable},
        {"HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\n", true,
         "the caster closed the connection within the response header"},
        // Closed within the status line: its code, once whole, is the answer.
        {unauthorized, true, unauthorized},
        {unauthorized + "\r", true, unauthorized},
        {"HTTP/1.0 401", true, "HTTP/1.0 401"},
        {"HTTP/1.0 40", true, "the caster closed the connection within the status line \"HTTP/1.0 40\""},
        {"HTTP/1.1 200 OK", true, "the caster closed the connection within the status line \"HTTP/1.1 200 OK\""},
        {"ICY 200", true, "the caster closed the connection within the status line \"ICY 200\""},
    };
    for (const Case& c : cases)
        for (std::size_t cut = 0; cut <= c.answer.size(); ++cut)
        {
            ResponseHeader header(16 * 1024, c.expect);
            ResponseHeader::Result result = header.add(c.answer.data(), cut);
            if (result == ResponseHeader::Result::incomplete)
                result = header.add(c.answer.data() + cut, c.answer.size() - cut, c.closed);
            ASSERT_EQ(result, ResponseHeader::Result::refused) << c.answer.substr(0, 40) << " cut at " << cut;
            ASSERT_EQ(header.failure(), c.failure) << c.answer.substr(0, 40) << " cut at " << cut;
            ASSERT_EQ(header.notOffered(), c.notOffered) << c.answer.substr(0, 40) << " cut at " << cut;
            // Nothing of a refused answer is a correction byte.
            ASSERT_EQ(header.body(), "") << c.answer.substr(0, 40) << " cut at " << cut;
        }

    // The sourcetable reader takes the version 1 table line instead, HTTP status lines of every version, and the
    // table's own content type.
    for (const std::string answer :
         {"SOURCETABLE 200 OK\r\nSTR;A;\r\n", "HTTP/1.0 200 OK\r\n\r\nSTR;A;\r\n", "HTTP/2 200\r\n\r\nSTR;A;\r\n",
          "HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\n\r\nSTR;A;\r\n",
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nSTR;A;\r\n"})
    {
        ResponseHeader table(1024, ResponseHeader::Expect::sourcetable);
        EXPECT_EQ(table.add(answer.data(), answer.size()), ResponseHeader::Result::accepted) << answer;
        EXPECT_EQ(table.body(), "STR;A;\r\n") << answer;
    }
}

TEST(NTRIPClientProtocol, MalformedChunkingFails)
{
    for (const std::string text : {"zz\r\nab\r\n", "2\r\nabc\r\n", "\r\n", "2\rxab\r\n", "2\r\nab\rx"})
    {
        ChunkedDecoder decoder;
        std::string out;
        EXPECT_FALSE(decoder.decode(text.data(), text.size(), out)) << text;
    }
    ChunkedDecoder decoder;
    std::string out;
    const std::string text = "3\r\nabc\r\n0\r\n\r\nleftover";
    EXPECT_TRUE(decoder.decode(text.data(), text.size(), out));
    EXPECT_EQ(out, "abc");
    EXPECT_TRUE(decoder.finished());
}

TEST(NTRIPClientProtocol, NmeaSentencesAreCutFromTheDevicesText)
{
    NmeaSentences nmea(64);
    // Stray bytes before "$" go; a complete sentence comes out; the next one's beginning waits.
    EXPECT_EQ(nmea.add("\x01junk$GPGGA,1*11\r\n$GPR"), std::vector<std::string>{"$GPGGA,1*11\r\n"});
    EXPECT_EQ(nmea.pending(), "$GPR");
    EXPECT_EQ(nmea.add("MC,2*22\r\n$GPGSA,3*33\r\n"), (std::vector<std::string>{"$GPRMC,2*22\r\n", "$GPGSA,3*33\r\n"}));
    EXPECT_EQ(nmea.pending(), "");
    // Text without "$" is dropped; a sentence holding a second "$" is dropped whole.
    EXPECT_TRUE(nmea.add("no sentence here\r\n").empty());
    EXPECT_EQ(nmea.pending(), "");
    EXPECT_TRUE(nmea.add("$GPG$GPGGA,4*44\r\n").empty());
    EXPECT_EQ(nmea.add("$GPZDA,5*55\r\n"), std::vector<std::string>{"$GPZDA,5*55\r\n"});
    // A sentence that never ends is cut to the limit, the oldest text first.
    EXPECT_TRUE(nmea.add("$" + std::string(100, 'A')).empty());
    EXPECT_LE(nmea.pending().size(), 64u);
    EXPECT_EQ(nmea.add("$" + std::string(30, 'B') + "$GPGLL,6*66\r\n"), std::vector<std::string>{});
    EXPECT_EQ(nmea.add("$GPGLL,7*77\r\n"), std::vector<std::string>{"$GPGLL,7*77\r\n"});
}

TEST(NTRIPClientProtocol, SourcetableListsEveryRecordWithAMountpointOfRtcmOrNoFormatInOrder)
{
    const std::string text = testsupport::CasterStub::defaultSourcetable() +
                             // Fields left out or unreadable: the mountpoint is enough.
                             "STR;SHORT;x;RTCM 3;;1;GPS;N;DEU;\r\n"
                             "STR;BADCARRIER;x;RTCM 3;;two;GPS;N;DEU;0;0;1;\r\n"
                             "STR;BADNMEA;x;RTCM 3;;2;GPS;N;DEU;0;0;300;\r\n"
                             // As a caster lists its mountpoint with no description given; and without the last ";".
                             "STR;BARE;\r\n"
                             "STR;NOSEMICOLON\r\n"
                             // No mountpoint: nothing to list.
                             "STR;;RTCM 3;\r\n"
                             "STR;\r\n"
                             // Not records: "STR" elsewhere in the line.
                             "CAS;STR;RTCM;a;b;c;d;e;f;g;h;i;j;\r\n"
                             "NET;x;STR;\r\n"
                             "STR;MOUNT3;Late;RTCM 2.3;;0;GPS;N;DEU;0;0;0;\n"
                             "ENDSOURCETABLE\r\n";
    const Sourcetable table = parseSourcetable(text);
    std::vector<std::string> names;
    for (const SourcetableEntry& entry : table.entries)
        names.push_back(entry.mountpoint);
    EXPECT_EQ(names, (std::vector<std::string>{"MOUNT1", "MOUNT2", "SHORT", "BADCARRIER", "BADNMEA", "BARE",
                                               "NOSEMICOLON", "MOUNT3"}));
    const SourcetableEntry& first = table.entries[0];
    EXPECT_EQ(first.mountpoint, "MOUNT1");
    EXPECT_EQ(first.identifier, "Frankfurt");
    EXPECT_EQ(first.format, "RTCM 3.2");
    EXPECT_EQ(first.formatDetails, "1004(1),1006(10)");
    EXPECT_EQ(first.carrier, 2);
    EXPECT_EQ(first.navigationSystem, "GPS+GLO");
    EXPECT_EQ(first.network, "EXAMPLE");
    EXPECT_EQ(first.nmea, 1);
    EXPECT_EQ(table.entries[2].carrier, 1);
    EXPECT_EQ(table.entries[2].nmea, 0) << "a field left out";
    EXPECT_EQ(table.entries[3].carrier, 0) << "a carrier that is no number";
    EXPECT_EQ(table.entries[4].nmea, 0) << "an nmea flag out of range";
    EXPECT_EQ(table.entries[5].format, "");
    EXPECT_EQ(table.otherFormats, std::vector<std::string>{"RAW1 (RAW)"});
    EXPECT_EQ(table.malformed, (std::vector<std::string>{"STR;;RTCM 3;", "STR;"}));
}
