// Xdr: the body codec of the page's API. Every request and reply body is a sequence of big-endian XDR
// items (RFC 4506 style, each a multiple of four bytes) with no type tags; reader and writer agree on
// the order of the items route by route.
//
// An encoding Xdr holds its bytes in wire order and writers append. A decoding Xdr holds the request
// body reversed, so that every read is a removal from the end of the vector: size() is the number of
// bytes still to read. A read that finds too few bytes throws ApiCallHandler::Error_InvalidXdrData and
// consumes nothing of the item part that failed.
#pragma once

#include "runtime/Request.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Quennix
{

class Xdr : public std::vector<unsigned char>
{
public:
    using Bytes = std::vector<unsigned char>;

    Xdr() = default;
    // A decoding buffer over a request's body, its post-data elements read as one sequence. A request
    // without a body gives an empty buffer, so every read fails with Error_InvalidXdrData.
    explicit Xdr(const client::Request& request);
    explicit Xdr(const std::vector<Bytes>& bodyElements);
    virtual ~Xdr() = default;

    // Four or eight bytes as given, most significant first; no range test.
    void writeRaw32(std::uint32_t value);
    void writeRaw32(std::int32_t value);
    void writeRaw32(float value);
    void writeRaw64(std::uint64_t value);
    void writeRaw64(std::int64_t value);
    void writeRaw64(double value);

    // An XDR unsigned int. A negative signed value throws std::range_error.
    void writeUint(std::int32_t value);
    void writeUint(std::uint32_t value);
    void writeUint16(std::uint16_t value);
    // An XDR unsigned int (four bytes, not a hyper); 2^32 and above throws std::range_error.
    void writeUint64(std::uint64_t value);
    void writeBool(bool value);
    void writeString(const std::string& value);
    void writeOpaque(const Bytes& value);

    std::uint32_t readUint();
    std::int32_t readInt();
    bool readBool();
    float readFloat();
    double readDouble();
    std::uint64_t readHyper();
    std::string readString();
    Bytes readOpaque();
    // After the last item of a request body: bytes left over mean the body is not what the route reads,
    // Error_InvalidXdrData.
    void readEnd() const;

private:
    void appendWord(std::uint32_t word);
    void appendPadded(const unsigned char* data, std::size_t length);
    void require(std::size_t count, const char* what) const;
    std::uint32_t takeWord();
    // Length, body and padding of a string or opaque item; `reader` names it in errors.
    Bytes takeVariable(const char* reader);
};

} // namespace Quennix
