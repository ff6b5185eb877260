/*
 * Builds the text of two HTTP GET requests and turns the bytes that come back into a mountpoint
 * table, a verdict on the response header, or decoded data. The request builders insert their
 * arguments as given, so refusedRequestField has to come first. An answer goes piece by piece into
 * ResponseHeader::add until it is accepted or refused; the bytes past the header wait in body(),
 * and when chunked() is true they are still encoded for ChunkedDecoder::decode. ResponseHeader,
 * ChunkedDecoder and NmeaSentences keep their state between calls, so input may be split anywhere,
 * but the first two have no reset and serve one response each.
 */
#include "Backend/inertial/NTRIPClientProtocol.h"

#include "Backend/Utils.h"

#include <algorithm>
#include <cctype>

namespace Quennix
{

namespace ntrip
{

namespace
{

// Positions 0 to 11, because the nmea field at 11 is the last one parseSourcetable reads.
constexpr std::size_t sourcetableFieldCount = 12;

// "0" to "255" only: the record's number fields are small counts and flags.
std::optional<std::uint8_t> smallNumber(const std::string& text)
{
    // The length is checked first, so std::stoi sees one to three digits and can neither throw nor
    // overflow. "007" gives 7; "256" passes here and fails the range check below.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    const int value = std::stoi(text);
    if (value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// CR and LF count as control characters, and either could end a request line early. The lambda
// takes unsigned char because std::iscntrl is undefined for the negative values a plain char can
// hold.
bool hasControlCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::iscntrl(c) != 0; });
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The line from `from` to the next LF, without the LF and a CR before it; npos when no LF has come.
std::size_t lineEnd(const std::string& text, std::size_t from, std::string& line)
{
    // The returned index is that of the LF itself, so the next line starts one past it. When no LF
    // is found, `line` keeps its old content.
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos)
        return end;
    line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return end;
}

std::string firstWord(const std::string& line, std::size_t& after)
{
    const std::size_t end = line.find(' ');
    // Without a space, `after` becomes the line's size, which is still a valid start for substr
    // and yields an empty rest.
    after = end == std::string::npos ? line.size() : end + 1;
    return line.substr(0, end);
}

// The protocol word and the status code of a status line ("HTTP/1.0 401 Unauthorized", "ICY 200 OK").
struct StatusWords
{
    std::string protocol;
    std::string code;
};

StatusWords statusWords(const std::string& line)
{
    std::size_t after = 0;
    StatusWords words;
    words.protocol = firstWord(line, after);
    std::size_t afterCode = 0;
    // For "HTTP/1.0 401 Unauthorized" the rest starts at index 9 and its first word is "401". A
    // line of one word, or one with two spaces after the protocol, gives an empty code.
    words.code = firstWord(line.substr(after), afterCode);
    return words;
}

// Tells a whole code from one cut off by a closing connection: "40" is refused, "404" is not.
bool isStatusCode(const std::string& code)
{
    return code.size() == 3 &&
           std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Casters send gnss/data, application/octet-stream or no type at all with corrections; a table, a text, a
// page or a document is an answer in place of them.
bool isDataStream(const std::string& contentType)
{
    // Expects a lower-case type without parameters, as finish() prepares it. An empty type passes
    // every test and so counts as data.
    return contentType != "gnss/sourcetable" && contentType.rfind("text/", 0) != 0 &&
           contentType.find("html") == std::string::npos && contentType.find("json") == std::string::npos &&
           contentType.find("xml") == std::string::npos;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

Sourcetable parseSourcetable(const std::string& text)
{
    Sourcetable table;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // For a last line without LF this goes one past the text's size, which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        std::vector<std::string> fields;
        for (std::size_t from = 0;;)
        {
            const std::size_t semicolon = line.find(';', from);
            if (semicolon == std::string::npos)
            {
                // An empty piece at the very end is not stored: "STR;MOUNT;" gives two fields,
                // while "STR;;X" gives three with an empty one in the middle.
                if (from < line.size())
                    fields.push_back(line.substr(from));
                break;
            }
            fields.push_back(line.substr(from, semicolon - from));
            from = semicolon + 1;
        }
        if (fields.empty() || fields[0] != "STR")
            continue;
        if (fields.size() < 2 || fields[1].empty())
        {
            table.malformed.push_back(line);
            continue;
        }
        // Pads short records with empty strings so that the fixed indexes up to 11 exist; longer
        // records keep their extra fields. It must come before `format` is bound, since resizing
        // can move the strings.
        fields.resize(std::max(fields.size(), sourcetableFieldCount));
        const std::string& format = fields[3];
        if (!format.empty() && format.find("RTCM") == std::string::npos)
        {
            table.otherFormats.push_back(fields[1] + " (" + format + ")");
            continue;
        }
        table.entries.push_back(SourcetableEntry{fields[1], fields[2], format, fields[4],
                                                 smallNumber(fields[5]).value_or(0), fields[6], fields[7],
                                                 smallNumber(fields[11]).value_or(0)});
    }
    return table;
}

std::string refusedRequestField(const std::string& host, const std::string& mountpoint, const std::string& user,
                                const std::string& password)
{
    if (hasControlCharacter(host))
        return "host";
    // A space would end the path early in the request line "GET /mountpoint HTTP/1.1".
    if (hasControlCharacter(mountpoint) || mountpoint.find(' ') != std::string::npos)
        return "mountpoint";
    if (hasControlCharacter(user))
        return "user";
    if (hasControlCharacter(password))
        return "password";
    return "";
}

std::string sourcetableRequest(const std::string& host, const std::string& userAgent)
{
    return "GET / HTTP/1.1\r\n"
           "Host: " +
           host +
           "\r\n"
           "Ntrip-Version: Ntrip/2.0\r\n"
           "User-Agent: " +
           userAgent +
           "\r\n"
           "Connection: close\r\n"
           "\r\n";
}

std::string correctionRequest(const std::string& host, const std::string& mountpoint, const std::string& userAgent,
                              const std::string& user, const std::string& password)
{
    std::string request = "GET /" + mountpoint +
                          " HTTP/1.1\r\n"
                          "Host: " +
                          host +
                          "\r\n"
                          "Ntrip-Version: Ntrip/2.0\r\n"
                          "User-Agent: " +
                          userAgent + "\r\n";
    // With only one of the two given, the request goes out without credentials rather than with
    // half a pair.
    if (!user.empty() && !password.empty())
    {
        const std::string credentials = user + ":" + password;
        request += "Authorization: Basic " +
                   base64Encode(reinterpret_cast<const unsigned char*>(credentials.data()), credentials.size()) +
                   "\r\n";
    }
    request += "Connection: close\r\n\r\n";
    return request;
}

// A state machine that takes size, data and line-end bytes in turn and remembers its place between
// calls. "3\r\nabc\r\n0\r\n\r\n" appends "abc" and ends in State::done, however it is cut up. Data
// decoded before a failure stays in `output`.
bool ChunkedDecoder::decode(const char* input, std::size_t length, std::string& output)
{
    // The loop header does not advance `i`: each state consumes its own bytes, one at a time or a
    // whole run of data.
    for (std::size_t i = 0; i < length && state_ != State::failed;)
    {
        const char c = input[i];
        switch (state_)
        {
        case State::size:
            if (const int digit = hexDigit(c); digit >= 0)
            {
                // A size this large is no chunk of a correction stream.
                if (remaining_ > (std::uint64_t{1} << 40))
                    state_ = State::failed;
                // Builds the hexadecimal size digit by digit: "1a" gives 1, then 1 * 16 + 10 = 26.
                // It starts from 0 because the chunk before was counted down to 0, and the limit
                // above keeps the product well inside 64 bits.
                remaining_ = remaining_ * 16 + static_cast<std::uint64_t>(digit);
                sizeDigits_ = true;
            }
            else if (!sizeDigits_)
                state_ = State::failed;
            else if (c == ';' || c == ' ' || c == '\t')
                state_ = State::extension;
            else if (c == '\r')
                state_ = State::sizeLineEnd;
            else if (c == '\n')
                state_ = remaining_ == 0 ? State::trailer : State::data;
            else
                state_ = State::failed;
            ++i;
            break;
        case State::extension:
            if (c == '\r')
                state_ = State::sizeLineEnd;
            else if (c == '\n')
                state_ = remaining_ == 0 ? State::trailer : State::data;
            ++i;
            break;
        case State::sizeLineEnd:
            // A size of 0 marks the last chunk, so no data follow, only trailer lines.
            state_ = c != '\n' ? State::failed : remaining_ == 0 ? State::trailer : State::data;
            ++i;
            break;
        case State::data:
        {
            // Takes what this piece holds, at most the rest of the chunk. With 10 bytes due and 4
            // at hand, 4 are appended and the next call goes on with 6 due.
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, length - i));
            output.append(input + i, count);
            remaining_ -= count;
            i += count;
            if (remaining_ == 0)
                state_ = State::dataCr;
            break;
        }
        case State::dataCr:
            state_ = c == '\r' ? State::dataLf : c == '\n' ? State::size : State::failed;
            // The next size line needs a digit of its own. With the old flag kept, an empty line
            // there would read as size 0 and end the stream.
            sizeDigits_ = false;
            ++i;
            break;
        case State::dataLf:
            state_ = c == '\n' ? State::size : State::failed;
            ++i;
            break;
        case State::trailer:
            if (c == '\r')
                state_ = State::trailerLineEnd;
            else if (c == '\n')
            {
                // Only an empty line ends the trailer. The flag starts true, so a blank line right
                // after the zero-size chunk finishes at once; any other character on a line clears
                // it until that line ends.
                if (trailerLineEmpty_)
                    state_ = State::done;
                trailerLineEmpty_ = true;
            }
            else
                trailerLineEmpty_ = false;
            ++i;
            break;
        case State::trailerLineEnd:
            if (c != '\n')
                state_ = State::failed;
            else if (trailerLineEmpty_)
                state_ = State::done;
            else
            {
                trailerLineEmpty_ = true;
                state_ = State::trailer;
            }
            ++i;
            break;
        case State::done:
            // Whatever follows the last chunk is no correction data.
            i = length;
            break;
        case State::failed:
            break;
        }
    }
    return state_ != State::failed;
}

ResponseHeader::Result ResponseHeader::add(const char* bytes, std::size_t length, bool endOfStream)
{
    // Once decided, the result stays. Later bytes join body_ after an acceptance and are dropped
    // after a refusal.
    if (result_ != Result::incomplete)
    {
        if (result_ == Result::accepted)
            body_.append(bytes, length);
        return result_;
    }
    text_.append(bytes, length);
    // Parses the collected text from its start each time. It runs before the limit and
    // end-of-stream checks, so data arriving with a complete header are not counted as header, and
    // a header completed by the last bytes is still accepted.
    result_ = finish();
    if (result_ == Result::incomplete && text_.size() > limit_)
    {
        failure_ = "response header longer than " + std::to_string(limit_) + " bytes";
        result_ = Result::refused;
    }
    if (result_ == Result::incomplete && endOfStream)
    {
        failure_ = closedEarly();
        result_ = Result::refused;
    }
    return result_;
}

std::string ResponseHeader::closedEarly() const
{
    if (text_.empty())
        return "the caster closed the connection without an answer";
    if (!statusLine_.empty())
        return "the caster closed the connection within the response header";
    // The close ends a status line that has no line end; its code, when whole, is what the caster answered.
    std::string line = text_;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // "HTTP/1.1 401 Unauthorized" without a line end is returned as it stands, so the caller sees
    // the real refusal. A cut "HTTP/1.1 40" or an unfinished 200 line is reported as an early
    // close instead.
    const StatusWords words = statusWords(line);
    if ((words.protocol == versionOneWord_ || words.protocol.rfind("HTTP/", 0) == 0) && isStatusCode(words.code) &&
        words.code != "200")
        return line;
    return "the caster closed the connection within the status line \"" + line + "\"";
}

ResponseHeader::Result ResponseHeader::finish()
{
    std::size_t end = lineEnd(text_, 0, statusLine_);
    if (end == std::string::npos)
    {
        // closedEarly() takes an empty statusLine_ to mean that the status line never ended.
        statusLine_.clear();
        return Result::incomplete;
    }
    const StatusWords words = statusWords(statusLine_);
    // For Expect::sourcetable the version 1 word is itself "SOURCETABLE", so the same line that
    // refuses a stream request below is a normal start here.
    const bool versionOne = words.protocol == versionOneWord_;
    // A version 1 caster answers a mountpoint it does not have with its table.
    if (expect_ == Expect::stream && words.protocol == "SOURCETABLE")
    {
        failure_ = "it answered with its sourcetable";
        notOffered_ = true;
        return Result::refused;
    }
    if (!versionOne && words.protocol.rfind("HTTP/", 0) != 0)
    {
        failure_ = "unexpected status line \"" + statusLine_ + "\"";
        return Result::refused;
    }
    // A refusal needs nothing of the header lines, and casters often close right after its status line.
    if (words.code != "200")
    {
        failure_ = statusLine_;
        // A 404 to a table request says nothing about a mountpoint, so it is refused without this
        // flag.
        notOffered_ = expect_ == Expect::stream && words.code == "404";
        return Result::refused;
    }
    // For "ICY 200 OK\r\n" the LF is at index 11, so the body starts at 12.
    if (versionOne)
    {
        // Version 1: no header lines; the data start right after the status line.
        body_ = text_.substr(end + 1);
        text_.clear();
        return Result::accepted;
    }

    bool chunked = false;
    std::string contentType;
    // `end` still points at the LF of the status line, and each round moves it to the next LF. An
    // incomplete header leaves text_ whole, and the next call rebuilds `chunked` and `contentType`
    // from the first header line.
    for (std::string line;;)
    {
        const std::size_t from = end + 1;
        end = lineEnd(text_, from, line);
        if (end == std::string::npos)
            return Result::incomplete;
        if (line.empty())
            break;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // HTTP header names ignore case, and the comparisons below are made in lower case.
        const std::string name = lowerCase(line.substr(0, colon));
        const std::string value = lowerCase(line.substr(colon + 1));
        if (name == "transfer-encoding" && value.find("chunked") != std::string::npos)
            chunked = true;
        else if (name == "content-type")
            contentType = trimmed(value.substr(0, value.find(';')));
    }
    if (expect_ == Expect::stream && !isDataStream(contentType))
    {
        failure_ = contentType == "gnss/sourcetable" ? "it answered with its sourcetable"
                                                     : "it answered with " + contentType + ", not a data stream";
        notOffered_ = true;
        return Result::refused;
    }
    // Set only on acceptance; `end` is now the LF of the blank line, so the body starts right
    // after it.
    chunked_ = chunked;
    body_ = text_.substr(end + 1);
    text_.clear();
    return Result::accepted;
}

std::vector<std::string> NmeaSentences::add(const std::string& text)
{
    buffer_ += text;
    // From here on buffer_ is empty or starts with "$", which the cutting below relies on. A CR
    // whose LF has not come yet waits in the buffer with its sentence.
    dropToSentenceStart(0);
    std::vector<std::string> sentences;
    for (std::size_t end; (end = buffer_.find("\r\n")) != std::string::npos;)
    {
        std::string sentence = buffer_.substr(0, end + 2);
        // Runs before the sentence is judged, so a rejected one leaves the buffer too, together
        // with any text before the next "$".
        dropToSentenceStart(end + 2);
        // A "$" inside means two sentences ran into each other: neither is whole.
        if (sentence.find('$', 1) == std::string::npos)
            sentences.push_back(std::move(sentence));
    }
    // Whatever is left here is an unfinished sentence. With a limit of 10 and the 14 characters
    // "$AAAAA$BBBBBBB", the search starts at index 4 and keeps "$BBBBBBB"; without a second "$"
    // the buffer would be emptied.
    if (buffer_.size() > limit_)
        dropToSentenceStart(buffer_.size() - limit_);
    return sentences;
}

void NmeaSentences::dropToSentenceStart(std::size_t from)
{
    // `from` may equal the buffer's size: nothing is found then, and the whole buffer is erased.
    const std::size_t start = buffer_.find('$', from);
    buffer_.erase(0, start == std::string::npos ? buffer_.size() : start);
}

} // namespace ntrip

} // namespace Quennix
