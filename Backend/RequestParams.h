// Request parameters and URL coding: the HTTP method as a number, the URL query as a multimap with
// counted and typed getters, and percent-encoding. Every failure of the getters is a 400-001
// ApiCallHandler::Error_MissingInputParameter, so a route reports bad input in one shape.
#pragma once

#include "Backend/Xdr.h"
#include "runtime/Request.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace Quennix
{

enum class HttpMethod : int
{
    Unknown = 0,
    Get = 1,
    Head = 2,
    Post = 3,
    Put = 4,
    Delete = 5,
    Trace = 6,
};

// Name to value; a name may occur several times, its values in query order.
using QueryParams = std::multimap<std::string, std::string>;

// Exact, case-sensitive: "get" is Unknown.
HttpMethod getHttpMethod(const std::string& method);
// Throws ApiCallHandler::Error_HttpMethodNotAllowed (405-001) unless the request's method is `allowed`,
// then Error_InvalidXdrData (400-007) for any byte of body: a route that checks its method this way takes
// none, and a request that carries one was meant for something else.
void requireHttpMethod(const client::Request& request, HttpMethod allowed);
// 400-007 for a request that carries any byte of body.
void requireNoBody(const client::Request& request);
// requireNoBody() unless the request's method is one of `bodyMethods`, the methods a route reads a body with.
void requireNoBodyUnless(const client::Request& request, std::span<const HttpMethod> bodyMethods);
// 405-001 unless the method is `allowed`; otherwise the body, to be read to its end (Xdr::readEnd)
// before the route acts on it.
Xdr readableBody(const client::Request& request, HttpMethod allowed);

// 400-007 unless `address` is one node's own: 0xFFFF speaks to every node at once and 0 to none.
void requireNodeAddress(std::uint32_t address);
// 400-007 unless `protocol` is a known wireless communication protocol.
void requireCommunicationProtocol(std::uint32_t protocol);

// The query of a request URL. The whole URL is percent-decoded before it is split, so an encoded "&"
// or ";" inside a value separates too. A URL that does not parse throws std::runtime_error.
QueryParams parseQueryParams(const client::Request& request);
QueryParams parseQueryParams(std::string_view url);
// Every "name=value" pair of a query; pairs are separated by "&" or ";", a name without "=" is skipped.
QueryParams splitQueryString(const std::string& query);

// How often `name` occurs; fewer than `minCount` or more than `maxCount` (negative: no limit) throws.
// `description` is the short text of the expected value, such as "<data format>".
int requireQueryParam(const QueryParams& params, const std::string& name, const std::string& description, int minCount,
                      int maxCount = -1);

// The first value of `name`, converted; std::string, unsigned long (32 bits, no sign), long long, int
// and float are provided. A missing name, a text that is no number and a number out of range (for a float also
// a NaN or an infinity) throw. A number is the whole text after its leading blanks, in decimal: "7120.9",
// "12abc" and "0x1bd0" are no numbers (not 7120, 12 and 0).
template <typename T>
T getQueryParam(const QueryParams& params, const std::string& name, const std::string& description);

template <> std::string getQueryParam<std::string>(const QueryParams&, const std::string&, const std::string&);
template <> unsigned long getQueryParam<unsigned long>(const QueryParams&, const std::string&, const std::string&);
template <> long long getQueryParam<long long>(const QueryParams&, const std::string&, const std::string&);
template <> int getQueryParam<int>(const QueryParams&, const std::string&, const std::string&);
template <> float getQueryParam<float>(const QueryParams&, const std::string&, const std::string&);

// A whole decimal integer text: leading blanks and a sign, then digits and nothing else. Any other text throws
// std::invalid_argument; a number beyond the type (or a minus sign for wholeUnsigned) std::out_of_range, as the
// standard conversions do.
std::uint64_t wholeUnsigned(std::string_view text);
std::int64_t wholeSigned(std::string_view text);
// wholeUnsigned for a value of at most `most`, each failure a 400 naming `description`.
std::uint64_t wholeUnsignedParam(std::string_view text, const std::string& description, std::uint64_t most);

// Two lower-case hexadecimal digits.
std::string hexByteText(unsigned char byte);
// The value of the leading hexadecimal digits of `text` (either case); throws when there are none.
unsigned hexByteValue(std::string_view text);

// Keeps "-./0-9:?A-Za-z_~" and writes every other byte as "%" and two lower-case hex digits.
std::string urlEncode(std::string_view text);
// Reverses urlEncode; a "%" that ends the text gives a zero byte, a "%" followed by no hexadecimal digit
// throws std::runtime_error "stream decode failure".
std::string urlDecode(std::string_view text);

} // namespace Quennix
