/*
 * Checks a request's method and body, turns the query of its URL into name and value pairs,
 * converts those texts to numbers, and codes and decodes percent-encoding. A query is
 * percent-decoded as part of the whole URL, parsed, then split into a multimap; a route can check
 * how often a name occurs before it asks for a typed value. The integer getters share one strict
 * reader that reports failures as standard exceptions, and a wrapper turns these into API errors.
 * No state is kept between calls, apart from constant tables.
 */
#include "Backend/RequestParams.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/FloatFields.h"
#include "vexa/wireless/WirelessTypes.h"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace Quennix
{

// The table is searched with find, so a method that it lacks, such as "PATCH" or "OPTIONS", gives
// Unknown and adds no entry.
HttpMethod getHttpMethod(const std::string& method)
{
    static const std::unordered_map<std::string, HttpMethod> methods{
        {"GET", HttpMethod::Get}, {"HEAD", HttpMethod::Head},     {"POST", HttpMethod::Post},
        {"PUT", HttpMethod::Put}, {"DELETE", HttpMethod::Delete}, {"TRACE", HttpMethod::Trace},
    };
    const auto found = methods.find(method);
    return found == methods.end() ? HttpMethod::Unknown : found->second;
}

// The method is checked before the body, so a request with both a wrong method and a body is
// answered as a wrong method.
void requireHttpMethod(const client::Request& request, HttpMethod allowed)
{
    if (getHttpMethod(request.GetMethod()) != allowed)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    requireNoBody(request);
}

// The body may come in several elements, so their sizes are added up; elements of zero bytes count
// as no body. A request whose BodyDropped() is true is refused even when the sum is 0, and the
// message then reports 0 bytes.
void requireNoBody(const client::Request& request)
{
    std::size_t length = 0;
    for (const client::PostDataElement& element : request.GetPostData())
        length += element.size();
    if (length > 0 || request.BodyDropped())
        throw ApiCallHandler::Error_InvalidXdrData("the route takes no body, and " + std::to_string(length) +
                                                   " bytes came");
}

// This does not judge the method itself. A method outside the span, Unknown included, passes as
// long as it brings no body, and an empty span makes this the same as requireNoBody().
void requireNoBodyUnless(const client::Request& request, std::span<const HttpMethod> bodyMethods)
{
    const HttpMethod method = getHttpMethod(request.GetMethod());
    if (std::find(bodyMethods.begin(), bodyMethods.end(), method) == bodyMethods.end())
        requireNoBody(request);
}

// The method is checked before the Xdr is built, so a wrong method is reported as such whatever
// the body holds.
Xdr readableBody(const client::Request& request, HttpMethod allowed)
{
    if (getHttpMethod(request.GetMethod()) != allowed)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    return Xdr(request);
}

QueryParams parseQueryParams(const client::Request& request)
{
    return parseQueryParams(request.GetURL());
}

QueryParams parseQueryParams(std::string_view url)
{
    // The parse result is a view into this string and owns no text, so the string must live until
    // the query has been copied out below.
    const std::string decoded = urlDecode(url);
    const auto parsed = boost::urls::parse_uri_reference(decoded);
    if (!parsed)
        throw std::runtime_error("Unable to parse URI string.");
    // A URL without "?" is no error: it gives an empty map, just as a bare "?" does.
    if (!parsed->has_query())
        return {};
    return splitQueryString(std::string(parsed->encoded_query()));
}

// For example, "a=1&b;c=2;d=" gives a="1", c="2" and d="". The run "b" ends at ";" and is skipped.
// A value runs to the next separator and may hold "=" itself, so "a=b=c" gives a="b=c". A "+" is
// kept as it is and does not become a blank.
QueryParams splitQueryString(const std::string& query)
{
    // The pairs of the expression "([\w+%]+)=([^&;]*)", found left to right, scanned by hand: std::regex
    // recurses once per character matched, so a long query would exhaust the thread's stack.
    // "\w" is ASCII letters, digits and "_" in every locale the program runs in.
    const auto isNameCharacter = [](char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
               c == '%';
    };
    QueryParams params;
    const std::size_t size = query.size();
    // The loop has no step of its own, so each branch must move the index forward or it would not
    // end.
    for (std::size_t at = 0; at < size;)
    {
        if (!isNameCharacter(query[at]))
        {
            ++at;
            continue;
        }
        // A name is a whole run of name characters; only one that "=" ends starts a pair.
        std::size_t nameEnd = at;
        while (nameEnd < size && isNameCharacter(query[nameEnd]))
            ++nameEnd;
        // The end of the text is tested first, so the index is not used beyond the last character.
        if (nameEnd == size || query[nameEnd] != '=')
        {
            // The run holds at least one character, so this moves on. Going on from its end, and
            // not from its second character, keeps the tail of a name from being tried as a name.
            at = nameEnd;
            continue;
        }
        // Without a further separator the search gives npos, which min() cuts to the size. The
        // search may also start at the very end, as for "d=", and the value is then empty.
        const std::size_t valueEnd = std::min(query.find_first_of("&;", nameEnd + 1), size);
        // A multimap keeps equal names in the order of insertion, so repeated names hold their
        // values in query order.
        params.emplace(query.substr(at, nameEnd - at), query.substr(nameEnd + 1, valueEnd - nameEnd - 1));
        at = valueEnd;
    }
    return params;
}

// With minCount 1 and maxCount 1, "a=1&a=2" counts 2 for "a" and throws "too many". A maxCount of
// 0 forbids the name. The count is returned so that a caller with minCount 0 can tell whether an
// optional parameter came.
int requireQueryParam(const QueryParams& params, const std::string& name, const std::string& description, int minCount,
                      int maxCount)
{
    const auto count = static_cast<int>(params.count(name));
    if (count < minCount)
        throw ApiCallHandler::Error_MissingInputParameter("missing: " + name + "=" + description);
    if (maxCount >= 0 && count > maxCount)
        throw ApiCallHandler::Error_MissingInputParameter("too many: " + name + "=" + description);
    return count;
}

namespace
{

// The digits of a decimal integer text after its leading blanks and sign; `negative` tells the sign.
std::string_view decimalDigits(std::string_view text, bool& negative)
{
    // One sign at most is taken off: " -12" gives "12" with `negative` set, while "+-5" leaves
    // "-5" and is refused, as is "12 " with its trailing blank. The result points into the
    // caller's text and must not outlive it.
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    const std::string_view digits = text.substr(at);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        throw std::invalid_argument("not a whole decimal number");
    return digits;
}

std::uint64_t digitsValue(std::string_view digits)
{
    // The text must come from decimalDigits(): it is then not empty and holds digits alone, so
    // running out of range is the one failure left, and `end` needs no check.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("beyond 64 bits");
    return value;
}

} // namespace

std::uint64_t wholeUnsigned(std::string_view text)
{
    // The digits are checked before the sign, so "-x" is reported as no number and "-5" as out of
    // range. "-0" is refused too.
    bool negative = false;
    const std::uint64_t value = digitsValue(decimalDigits(text, negative));
    if (negative)
        throw std::out_of_range("an unsigned number has no sign");
    return value;
}

std::uint64_t wholeUnsignedParam(std::string_view text, const std::string& description, std::uint64_t most)
{
    std::uint64_t value = 0;
    try
    {
        value = wholeUnsigned(text);
    }
    catch (const std::invalid_argument&)
    {
        throw ApiCallHandler::Error_MissingInputParameter(description + " could not be parsed");
    }
    catch (const std::out_of_range&)
    {
        throw ApiCallHandler::Error_MissingInputParameter(description + " out of range");
    }
    // This stands outside the try block because a value above the caller's limit, such as 300 for
    // a `most` of 255, raises no exception during conversion.
    if (value > most)
        throw ApiCallHandler::Error_MissingInputParameter(description + " out of range");
    return value;
}

std::int64_t wholeSigned(std::string_view text)
{
    bool negative = false;
    const std::uint64_t magnitude = digitsValue(decimalDigits(text, negative));
    const auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative range reaches one further than the positive one: 9223372036854775808 is
    // accepted with a minus sign and refused without.
    if (magnitude > most + (negative ? 1 : 0))
        throw std::out_of_range("beyond 64 bits");
    // The negation is done in unsigned arithmetic, where it wraps and cannot overflow. For "-5", 0
    // - 5 gives 2^64 - 5, which converts to -5; for the smallest number, 2^63 gives itself and
    // converts to -2^63.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

namespace
{

// Returns a reference into `params`, so the map must stay alive and unchanged while the text is
// read.
const std::string& firstValue(const QueryParams& params, const std::string& name, const std::string& description)
{
    const auto found = params.find(name);
    if (found == params.end())
        throw ApiCallHandler::Error_MissingInputParameter("missing: " + name + "=" + description);
    return found->second;
}

// Runs a standard conversion and reports its failures in the getters' shape.
template <typename Convert> auto convertParam(const std::string& description, Convert convert)
{
    // Just these two exception types are translated; another one thrown by `convert` passes
    // through unchanged.
    try
    {
        return convert();
    }
    catch (const std::invalid_argument&)
    {
        throw ApiCallHandler::Error_MissingInputParameter(description + " cound not be parsed");
    }
    catch (const std::out_of_range&)
    {
        throw ApiCallHandler::Error_MissingInputParameter(description + " out of range");
    }
}

} // namespace

template <>
std::string getQueryParam<std::string>(const QueryParams& params, const std::string& name,
                                       const std::string& description)
{
    return firstValue(params, name, description);
}

template <>
unsigned long getQueryParam<unsigned long>(const QueryParams& params, const std::string& name,
                                           const std::string& description)
{
    const std::string& text = firstValue(params, name, description);
    return convertParam(description,
                        [&]
                        {
                            // The type is 32 bits wide on the platform the page was written for, so larger
                            // values are out of range here too.
                            const std::uint64_t value = wholeUnsigned(text);
                            // 4294967295 passes and 4294967296 does not, even where unsigned long
                            // has 64 bits.
                            if (value > std::numeric_limits<std::uint32_t>::max())
                                throw std::out_of_range("unsigned long");
                            return static_cast<unsigned long>(value);
                        });
}

template <>
long long getQueryParam<long long>(const QueryParams& params, const std::string& name, const std::string& description)
{
    const std::string& text = firstValue(params, name, description);
    return convertParam(description, [&] { return static_cast<long long>(wholeSigned(text)); });
}

template <> int getQueryParam<int>(const QueryParams& params, const std::string& name, const std::string& description)
{
    const std::string& text = firstValue(params, name, description);
    return convertParam(description,
                        [&]
                        {
                            // The number is read in 64 bits first, so that 2147483648 is seen as
                            // too large before the narrowing cast could change it.
                            const std::int64_t value = wholeSigned(text);
                            if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
                                throw std::out_of_range("int");
                            return static_cast<int>(value);
                        });
}

template <>
float getQueryParam<float>(const QueryParams& params, const std::string& name, const std::string& description)
{
    const std::string& text = firstValue(params, name, description);
    const float value = convertParam(description,
                                     [&]
                                     {
                                         // stof sets this to the number of characters it took,
                                         // leading blanks included. For "1.5abc" it is 3 of 6, so
                                         // the text is refused.
                                         std::size_t used = 0;
                                         const float number = std::stof(text, &used);
                                         // stof also reads hexadecimal ("0x10" is 16) and stops where it
                                         // can read no more: only a whole decimal text is a number here.
                                         if (used != text.size() || text.find_first_of("xX") != std::string::npos)
                                             throw std::invalid_argument("float");
                                         return number;
                                     });
    // stof takes "nan" and "inf" as numbers; no device field holds them.
    return checkedFloat<ApiCallHandler::Error_MissingInputParameter>(value, description);
}

std::string hexByteText(unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    // The upper four bits come first: 0xAF gives index 10, "a", then index 15, "f". An unsigned
    // byte keeps both indexes within 0 to 15.
    return {digits[byte >> 4], digits[byte & 0x0F]};
}

// "2F" gives 2 * 16 + 15 = 47, and "4g" stops at the "g" and gives 4. The length is not limited
// here, so a caller that wants one byte must pass at most two characters, as urlDecode() does.
unsigned hexByteValue(std::string_view text)
{
    unsigned value = 0;
    std::size_t used = 0;
    for (; used < text.size() && std::isxdigit(static_cast<unsigned char>(text[used])); ++used)
    {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[used])));
        // The character is a lower-case hexadecimal digit by now, and the decimal digits sort
        // before the letters, so one comparison tells the two kinds apart.
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (used == 0)
        throw std::runtime_error("stream decode failure");
    return value;
}

std::string urlEncode(std::string_view text)
{
    // "%" is itself encoded, as "%25", which is what lets urlDecode() restore the text. For
    // example, "a b&c" becomes "a%20b%26c".
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text)
    {
        // ASCII only, whatever the process locale says about bytes above 127.
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                           c == '.' || c == '/' || c == ':' || c == '?' || c == '_' || c == '~';
        if (plain)
            encoded += c;
        else
            encoded += "%" + hexByteText(static_cast<unsigned char>(c));
    }
    return encoded;
}

std::string urlDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            decoded += text[i];
            continue;
        }
        // At the end of the text this takes fewer than two characters: "%4" gives the byte 4. For
        // a final "%" the start equals the size, which substr allows, and the result is empty.
        const std::string_view digits = text.substr(i + 1, 2);
        decoded += digits.empty() ? '\0' : static_cast<char>(hexByteValue(digits) & 0xFF);
        // Skips the digits, while the loop's own step skips the "%". In "%41" the index goes from
        // 0 to 2 and then to 3.
        i += digits.size();
    }
    return decoded;
}

void requireNodeAddress(std::uint32_t address)
{
    // The address comes as 32 bits, so values too large for 16 bits are refused here as well; 1 to
    // 65534 pass.
    if (address == 0 || address >= 0xFFFF)
        throw ApiCallHandler::Error_InvalidXdrData("the node address " + std::to_string(address) + " is out of range");
}

void requireCommunicationProtocol(std::uint32_t protocol)
{
    // A further protocol has to be added to this condition before requests can name it.
    if (protocol != vexa::WirelessTypes::commProtocol_zynt && protocol != vexa::WirelessTypes::commProtocol_zyntPlus)
        throw ApiCallHandler::Error_InvalidXdrData("the communication protocol " + std::to_string(protocol) +
                                                   " is unknown");
}

} // namespace Quennix
