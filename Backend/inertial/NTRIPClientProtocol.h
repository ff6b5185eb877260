// The NTRIP 2.0 texts the client writes and reads, free of sockets and threads: the two requests, the
// caster's response header (an HTTP status line of any version with its header lines, or a version 1
// "ICY 200 OK" line), chunked transfer decoding, the sourcetable's "STR" records and the NMEA sentences the
// device sends back. NTRIPClient.cpp drives them; tests feed them split and damaged input directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Quennix
{

namespace ntrip
{

// One "STR" record of a sourcetable; the numbers are the positions of its ";"-ended fields, "STR" being 0.
struct SourcetableEntry
{
    std::string mountpoint;       // 1
    std::string identifier;       // 2
    std::string format;           // 3
    std::string formatDetails;    // 4
    std::uint8_t carrier = 0;     // 5
    std::string navigationSystem; // 6
    std::string network;          // 7
    std::uint8_t nmea = 0;        // 11
};

// What parseSourcetable kept and what it skipped.
struct Sourcetable
{
    // Records whose format contains "RTCM" or is not given, in table order.
    std::vector<SourcetableEntry> entries;
    // "mountpoint (format)" of the records of another format.
    std::vector<std::string> otherFormats;
    std::vector<std::string> malformed; // "STR" lines without a mountpoint, for the log
};

// Lines end at LF (a CR before it is dropped). A record is a line whose first field is exactly "STR"; its
// fields are the pieces between the ";" (an empty piece after the last ";" is none). Casters list records that
// stop after the mountpoint ("STR;MOUNT;"), so a record needs only its mountpoint: a field that is missing, or a
// carrier or nmea field that is no number from 0 to 255, is left empty or 0.
Sourcetable parseSourcetable(const std::string& text);

// The name of the first of the fields that would change the request: control characters in any, a space
// in the mountpoint. Empty when all may be sent.
std::string refusedRequestField(const std::string& host, const std::string& mountpoint, const std::string& user,
                                const std::string& password);

std::string sourcetableRequest(const std::string& host, const std::string& userAgent);
// With "Authorization: Basic ..." only when both the user and the password are given.
std::string correctionRequest(const std::string& host, const std::string& mountpoint, const std::string& userAgent,
                              const std::string& user, const std::string& password);

// Reads a chunked body (RFC 9112 section 7.1) in pieces of any size; extensions and trailers are skipped.
class ChunkedDecoder
{
public:
    // Appends the data bytes of `input` to `output`. False on a malformed size line or chunk end; the
    // decoder then stays failed.
    bool decode(const char* input, std::size_t length, std::string& output);
    // The zero-size chunk has come.
    bool finished() const { return state_ == State::done; }

private:
    enum class State
    {
        size,
        extension,
        sizeLineEnd,
        data,
        dataCr,
        dataLf,
        trailer,
        trailerLineEnd,
        done,
        failed
    };
    State state_ = State::size;
    std::uint64_t remaining_ = 0;
    bool sizeDigits_ = false;
    bool trailerLineEmpty_ = true;
};

// The caster's answer up to the first correction byte.
class ResponseHeader
{
public:
    enum class Result
    {
        incomplete, // more bytes needed
        accepted,   // corrections follow: body() holds the bytes after the header
        refused     // failure() names why
    };

    // What was asked for: the answer to a mountpoint request must be a data stream.
    enum class Expect
    {
        stream,     // version 1 status line "ICY 200 OK"
        sourcetable // version 1 status line "SOURCETABLE 200 OK"
    };

    explicit ResponseHeader(std::size_t limit, Expect expect = Expect::stream)
        : limit_(limit), expect_(expect), versionOneWord_(expect == Expect::stream ? "ICY" : "SOURCETABLE")
    {
    }

    // Adds bytes as they arrive. A version 1 status line ends the header; an HTTP status line of any version is
    // followed by header lines up to a blank line. Only status 200 is accepted: any other is refused with its
    // status line as soon as that line is read (or ended by the close of the stream). A header longer than the
    // limit, or a stream that ends before it is complete (`endOfStream`), is refused. A stream request is also
    // refused when the caster answers with something else: its sourcetable (as casters answer a mountpoint they
    // do not have), or a text, page or document (Content-Type text/..., ...html, ...json, ...xml).
    Result add(const char* bytes, std::size_t length, bool endOfStream = false);

    const std::string& statusLine() const { return statusLine_; }
    bool chunked() const { return chunked_; }
    const std::string& failure() const { return failure_; }
    // Refused because the caster does not offer what was asked for: a 404, or an answer that is no data stream.
    bool notOffered() const { return notOffered_; }
    // The bytes after the header that arrived with it (still chunk-encoded when chunked()).
    const std::string& body() const { return body_; }

private:
    Result finish();
    // Why a stream that ended before the header was complete is refused.
    std::string closedEarly() const;

    std::size_t limit_;
    Expect expect_;
    std::string versionOneWord_;
    std::string text_;
    std::string statusLine_;
    std::string body_;
    std::string failure_;
    bool chunked_ = false;
    bool notOffered_ = false;
    Result result_ = Result::incomplete;
};

// The text the device writes on the correction port, cut into NMEA sentences for the caster.
class NmeaSentences
{
public:
    explicit NmeaSentences(std::size_t limit) : limit_(limit) {}

    // Appends text and returns every sentence it completes ("$" through CR LF). Text before a "$" is
    // dropped, and so is a sentence holding a second "$". Beyond the limit the oldest text goes.
    std::vector<std::string> add(const std::string& text);
    const std::string& pending() const { return buffer_; }
    void clear() { buffer_.clear(); }

private:
    void dropToSentenceStart(std::size_t from);

    std::size_t limit_;
    std::string buffer_;
};

} // namespace ntrip

} // namespace Quennix
