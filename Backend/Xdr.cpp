/*
 * Packs values into big-endian four-byte words and unpacks them again. Writers append at the end,
 * so an encoding buffer is in wire order; the decoding constructors join the body elements and
 * reverse them, so readers take the next wire byte off the end cheaply. The two layouts do not
 * mix: reading from a buffer just written would take its last bytes first. Fixed-size readers test
 * the whole item with require before takeWord removes anything.
 */
#include "Backend/Xdr.h"

#include "Backend/ApiCallHandler.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace Quennix
{

Xdr::Xdr(const client::Request& request) : Xdr(request.GetPostData()) {}

Xdr::Xdr(const std::vector<Bytes>& bodyElements)
{
    std::size_t total = 0;
    for (const auto& element : bodyElements)
        total += element.size();
    reserve(total);
    for (const auto& element : bodyElements)
        insert(end(), element.begin(), element.end());
    // Elements {1, 2} and {3, 4} are joined to 1, 2, 3, 4 and turned into 4, 3, 2, 1, so back() is
    // the first wire byte. Joining first lets an item straddle two elements.
    std::reverse(begin(), end());
}

void Xdr::appendWord(std::uint32_t word)
{
    push_back(static_cast<unsigned char>(word >> 24));
    push_back(static_cast<unsigned char>(word >> 16));
    push_back(static_cast<unsigned char>(word >> 8));
    push_back(static_cast<unsigned char>(word));
}

void Xdr::writeRaw32(std::uint32_t value)
{
    appendWord(value);
}

void Xdr::writeRaw32(std::int32_t value)
{
    appendWord(static_cast<std::uint32_t>(value));
}

void Xdr::writeRaw32(float value)
{
    // The bit pattern is sent, not a converted number: 1.0f goes out as 3F 80 00 00.
    appendWord(std::bit_cast<std::uint32_t>(value));
}

void Xdr::writeRaw64(std::uint64_t value)
{
    appendWord(static_cast<std::uint32_t>(value >> 32));
    appendWord(static_cast<std::uint32_t>(value));
}

void Xdr::writeRaw64(std::int64_t value)
{
    writeRaw64(static_cast<std::uint64_t>(value));
}

void Xdr::writeRaw64(double value)
{
    writeRaw64(std::bit_cast<std::uint64_t>(value));
}

void Xdr::writeUint(std::int32_t value)
{
    // Tested before the cast, which would turn -1 into 4294967295.
    if (value < 0)
        throw std::range_error("cannot write negative value");
    appendWord(static_cast<std::uint32_t>(value));
}

void Xdr::writeUint(std::uint32_t value)
{
    appendWord(value);
}

void Xdr::writeUint16(std::uint16_t value)
{
    // Still fills a whole word: 0x1234 goes out as 00 00 12 34.
    appendWord(value);
}

void Xdr::writeUint64(std::uint64_t value)
{
    if (value > 0xFFFFFFFFull)
        throw std::range_error("cannot write value over 32 bits wide");
    appendWord(static_cast<std::uint32_t>(value));
}

void Xdr::writeBool(bool value)
{
    appendWord(value ? 1 : 0);
}

void Xdr::appendPadded(const unsigned char* data, std::size_t length)
{
    if (length > 0xFFFFFFFFull)
        throw std::range_error("cannot write value over 32 bits wide");
    // The length word counts the data without its padding, which the reader works out again.
    appendWord(static_cast<std::uint32_t>(length));
    insert(end(), data, data + length);
    // The outer % 4 turns a padding of 4 into 0: length 5 gets 3 zero bytes, length 8 gets none.
    insert(end(), (4 - length % 4) % 4, 0);
}

void Xdr::writeString(const std::string& value)
{
    appendPadded(reinterpret_cast<const unsigned char*>(value.data()), value.size());
}

void Xdr::writeOpaque(const Bytes& value)
{
    appendPadded(value.data(), value.size());
}

void Xdr::require(std::size_t count, const char* what) const
{
    if (size() < count)
        throw ApiCallHandler::Error_InvalidXdrData(std::string(what) + " required: " + std::to_string(count) +
                                                   " remaining: " + std::to_string(size()));
}

// Callers must have checked that four bytes remain, since back() and pop_back() on an empty vector
// are undefined.
std::uint32_t Xdr::takeWord()
{
    // The next wire byte is the last element.
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
    {
        word = (word << 8) | back();
        pop_back();
    }
    return word;
}

std::uint32_t Xdr::readUint()
{
    require(4, "Xdr::readUint");
    return takeWord();
}

std::int32_t Xdr::readInt()
{
    require(4, "Xdr::readInt");
    return static_cast<std::int32_t>(takeWord());
}

bool Xdr::readBool()
{
    require(4, "Xdr::readBool");
    // Only 0 and 1 are booleans: any other number is a body meant for something else.
    const std::uint32_t word = takeWord();
    if (word > 1)
        throw ApiCallHandler::Error_InvalidXdrData("Xdr::readBool value " + std::to_string(word) +
                                                   " is neither 0 nor 1");
    return word == 1;
}

float Xdr::readFloat()
{
    require(4, "Xdr::readFloat");
    return std::bit_cast<float>(takeWord());
}

double Xdr::readDouble()
{
    // Asks for both words at once, so a body holding just the high word fails before anything is
    // removed.
    require(8, "Xdr::readDouble");
    // Taken in a statement of its own because the order of two takeWord calls within one
    // expression is not fixed. The 64-bit type makes the shift by 32 valid.
    std::uint64_t high = takeWord();
    return std::bit_cast<double>(high << 32 | takeWord());
}

std::uint64_t Xdr::readHyper()
{
    require(8, "Xdr::readHyper");
    std::uint64_t high = takeWord();
    return high << 32 | takeWord();
}

Xdr::Bytes Xdr::takeVariable(const char* reader)
{
    const std::string name(reader);
    require(4, (name + "::length").c_str());
    const std::uint32_t length = takeWord();
    // The length comes from the request, so it is compared with the bytes present before any
    // memory is allocated for the body.
    if (size() < length)
        throw ApiCallHandler::Error_InvalidXdrData(name + "::body required: 4 remaining: " + std::to_string(size()));
    // Reverse iterators walk from the next wire byte onwards, which puts the body back in wire
    // order.
    Bytes body(rbegin(), rbegin() + length);
    resize(size() - length);
    const std::size_t padding = (4 - length % 4) % 4;
    // Padding is required even after the last item, but its byte values are not looked at. On this
    // failure the length and body are already consumed.
    if (size() < padding)
        throw ApiCallHandler::Error_InvalidXdrData(name + "::residual required: " + std::to_string(padding) +
                                                   " remaining: " + std::to_string(size()));
    resize(size() - padding);
    return body;
}

std::string Xdr::readString()
{
    const Bytes body = takeVariable("Xdr::readString");
    return std::string(body.begin(), body.end());
}

Xdr::Bytes Xdr::readOpaque()
{
    return takeVariable("Xdr::readOpaque");
}

void Xdr::readEnd() const
{
    if (!empty())
        throw ApiCallHandler::Error_InvalidXdrData("the body holds " + std::to_string(size()) +
                                                   " bytes after its last item");
}

} // namespace Quennix
