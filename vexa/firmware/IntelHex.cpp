/*
 * Turns HEX text into records as written and into data segments sorted by address, then serves
 * reads and text output from the segments. The parser splits the text into lines and has each
 * non-empty one decoded and checked on its own; rules that span lines (the current base address,
 * the end record, overlaps) are kept in the parsing loop. Both output functions rely on the
 * sorted, overlap-free segments that parsing leaves behind, and neither looks at the records. Any
 * refusal is an exception, so a caller never holds a half-parsed image.
 */
#include "vexa/firmware/IntelHex.h"

#include "vexa/core/Error.h"

#include <algorithm>
#include <cstdio>

namespace vexa
{

namespace
{

constexpr std::size_t recordHeader = 4; // count, address (2), type
constexpr uint32_t segmentRecordBytes = 16;

// Gives -1 for anything but a hex digit, so that the caller, which knows the line, can refuse it.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The record's bytes from the hex digits after the ':'.
Bytes recordBytes(std::string_view digits, std::size_t line)
{
    // Must come before the loop, which reads digits in pairs and would run past the end on an odd
    // count.
    if (digits.size() % 2 != 0)
        IntelHex::refuse(line, "the record has an odd number of hex digits");
    Bytes bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2)
    {
        const int high = hexDigit(digits[i]);
        const int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0)
            IntelHex::refuse(line, "the record holds a character that is no hex digit");
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

// Needs a non-empty text because it looks at the first character at once; the parsing loop skips
// empty lines before calling.
IntelHex::Record parseRecord(std::string_view text, std::size_t line)
{
    if (text.front() != ':')
        IntelHex::refuse(line, "the line does not start with ':'");
    const Bytes bytes = recordBytes(text.substr(1), line);
    // Makes the header bytes safe to index below. The shortest record is 4 header bytes and a
    // checksum, as in 00 00 00 01 FF.
    if (bytes.size() < recordHeader + 1)
        IntelHex::refuse(line, "the record is too short");
    // The count byte covers the data alone: a count of 0x10 means 4 + 16 + 1 = 21 bytes in all.
    if (bytes.size() != recordHeader + bytes[0] + 1)
        IntelHex::refuse(line, "the byte count and the record's length disagree");
    // The checksum byte takes part in the sum and brings it to 0 modulo 256: 00 + 00 + 00 + 01 +
    // FF = 0x100, which is 0 in a byte.
    uint8_t sum = 0;
    for (uint8_t byte : bytes)
        sum = static_cast<uint8_t>(sum + byte);
    if (sum != 0)
        IntelHex::refuse(line, "the checksum is wrong");

    IntelHex::Record record;
    record.line = line;
    record.address = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
    record.type = bytes[3];
    record.data.assign(bytes.begin() + recordHeader, bytes.end() - 1);
    switch (record.type)
    {
    case IntelHex::recordType_data:
        break;
    case IntelHex::recordType_end:
        if (!record.data.empty())
            IntelHex::refuse(line, "the end record carries data");
        break;
    case IntelHex::recordType_segment:
    case IntelHex::recordType_linear:
        if (record.data.size() != 2)
            IntelHex::refuse(line, "an address record must hold 2 bytes");
        break;
    case IntelHex::recordType_startSegment:
    case IntelHex::recordType_startLinear:
        if (record.data.size() != 4)
            IntelHex::refuse(line, "a start address record must hold 4 bytes");
        break;
    // Refusing here means that the parsing loop sees known types only, with address records
    // already known to hold two bytes.
    default:
        IntelHex::refuse(line, "the record type " + std::to_string(record.type) + " is unknown");
    }
    return record;
}

// The count goes into one byte, so it must not exceed 255. `data` may be null when the count is 0,
// as for the end record.
void appendRecord(std::string& out, uint8_t type, uint16_t address, const uint8_t* data, std::size_t count)
{
    Bytes bytes{static_cast<uint8_t>(count), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), type};
    bytes.insert(bytes.end(), data, data + count);
    uint8_t sum = 0;
    for (uint8_t byte : bytes)
        sum = static_cast<uint8_t>(sum + byte);
    // The negated sum makes the record add up to 0. For 02 00 00 04 08 00 the sum is 0x0E and the
    // checksum F2.
    bytes.push_back(static_cast<uint8_t>(-sum));
    out += ':';
    char digits[3];
    for (uint8_t byte : bytes)
    {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        out += digits;
    }
    out += "\r\n";
}

} // namespace

void IntelHex::refuse(std::size_t line, const std::string& what)
{
    throw Error("Line " + std::to_string(line) + " of the HEX image: " + what + ".");
}

IntelHex IntelHex::parse(std::string_view text)
{
    IntelHex hex;
    // Stays in force until the next address record replaces it whole; data before any address
    // record lies in the first 64 KB.
    uint32_t base = 0;
    std::size_t line = 0;
    // Zero means that no end record was seen, which works because lines count from 1.
    std::size_t endLine = 0;
    std::size_t position = 0;
    while (position < text.size())
    {
        // A line ends at CR LF, LF or CR.
        std::size_t stop = text.find_first_of("\r\n", position);
        if (stop == std::string_view::npos)
            stop = text.size();
        const std::string_view content = text.substr(position, stop - position);
        position = stop;
        // Taking CR and then LF in one pass makes CR LF a single line end, so line numbers in
        // errors stay right.
        if (position < text.size() && text[position] == '\r')
            ++position;
        if (position < text.size() && text[position] == '\n')
            ++position;
        // Empty lines are counted before they are skipped, for the same numbering.
        ++line;
        if (content.empty())
            continue;
        if (endLine != 0)
            refuse(line, "a record follows the end record of line " + std::to_string(endLine));

        Record record = parseRecord(content, line);
        switch (record.type)
        {
        case recordType_end:
            endLine = line;
            break;
        case recordType_linear:
            // The cast comes before the shift by 16 because an upper half such as 0x8000 would not
            // fit a signed int afterwards. The value 08 00 gives the base 0x08000000.
            base = static_cast<uint32_t>(record.data[0] << 8 | record.data[1]) << 16;
            break;
        case recordType_segment:
            base = static_cast<uint32_t>(record.data[0] << 8 | record.data[1]) << 4;
            break;
        case recordType_data:
            // An empty data record stays among the records but makes no segment, so segments are
            // never empty.
            if (!record.data.empty())
            {
                // Summed in 64 bits so that an overflow shows instead of wrapping. 16 bytes at
                // 0xFFFFFFF0 end exactly at the limit and pass; 17 are refused.
                const uint64_t start = static_cast<uint64_t>(base) + record.address;
                if (start + record.data.size() > (uint64_t{1} << 32))
                    refuse(line, "the record runs past the 32-bit address space");
                hex.m_segments.push_back(Segment{static_cast<uint32_t>(start), record.data, line});
            }
            break;
        default:
            break;
        }
        hex.m_records.push_back(std::move(record));
    }
    if (endLine == 0)
        throw Error("The HEX image has no end record.");

    // Once sorted, comparing neighbours is enough: if any two segments overlap, some neighbouring
    // pair does too.
    std::stable_sort(hex.m_segments.begin(), hex.m_segments.end(),
                     [](const Segment& a, const Segment& b) { return a.address < b.address; });
    for (std::size_t i = 1; i < hex.m_segments.size(); ++i)
    {
        const Segment& before = hex.m_segments[i - 1];
        const Segment& after = hex.m_segments[i];
        // Ends are exclusive, so touching segments pass. The later line is blamed, whichever
        // address is lower.
        if (after.address < before.end())
            refuse(std::max(before.line, after.line), "its bytes overlap those of line " +
                                                          std::to_string(std::min(before.line, after.line)));
    }
    return hex;
}

Bytes IntelHex::bytesIn(uint32_t start, uint32_t size, uint8_t fill) const
{
    Bytes out(size, fill);
    const uint64_t stop = static_cast<uint64_t>(start) + size;
    for (const Segment& segment : m_segments)
    {
        // Both ranges are half-open. For start 0x100 and size 0x20, a segment from 0x118 to 0x128
        // gives its first 8 bytes, copied to offset 0x18.
        if (segment.end() <= start || segment.address >= stop)
            continue;
        const uint64_t from = std::max<uint64_t>(segment.address, start);
        const uint64_t to = std::min<uint64_t>(segment.end(), stop);
        std::copy(segment.bytes.begin() + static_cast<std::ptrdiff_t>(from - segment.address),
                  segment.bytes.begin() + static_cast<std::ptrdiff_t>(to - segment.address),
                  out.begin() + static_cast<std::ptrdiff_t>(from - start));
    }
    return out;
}

// Rebuilt from the segments, so start address records and the original address records are not
// carried over. Neighbouring segments are not joined: a 4-byte segment gives a 4-byte record.
std::string IntelHex::toText() const
{
    std::string out;
    // Matches the base a reader starts with, so data below 0x10000 needs no address record.
    uint32_t upper = 0;
    for (const Segment& segment : m_segments)
    {
        for (std::size_t done = 0; done < segment.bytes.size();)
        {
            const uint32_t address = segment.address + static_cast<uint32_t>(done);
            if (address >> 16 != upper)
            {
                upper = address >> 16;
                const uint8_t value[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
                appendRecord(out, recordType_linear, 0, value, 2);
            }
            // A record stays inside its 64 KB window.
            const std::size_t room = 0x10000 - (address & 0xFFFF);
            // A 16-byte segment at 0x1FFF8 has room for 8 bytes; the other 8 follow at 0x20000,
            // after a new address record.
            const std::size_t count =
                std::min({segment.bytes.size() - done, std::size_t{segmentRecordBytes}, room});
            appendRecord(out, recordType_data, static_cast<uint16_t>(address), segment.bytes.data() + done, count);
            done += count;
        }
    }
    // Written even without segments, since the parser refuses a text that lacks it.
    appendRecord(out, recordType_end, 0, nullptr, 0);
    return out;
}

} // namespace vexa
