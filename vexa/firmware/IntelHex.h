// A strict reader of Intel HEX text: every line is checked (hex digits, count, checksum, record type,
// address records of exactly two bytes), the end record must come last, and no byte may be given twice.
// A refused image throws vexa::Error with a text that names its line. What the bytes mean (which
// addresses a device accepts) is the caller's business; `bytesIn` and `segments` give them by address.
//
// Addresses: type 4 sets the upper 16 bits, type 2 a segment (its value x 16); each is added to the
// records that follow. Types 3 and 5 (start addresses) are checked and otherwise ignored.
#pragma once

#include "vexa/core/ByteStream.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa
{

class IntelHex
{
public:
    enum RecordType : uint8_t
    {
        recordType_data = 0,
        recordType_end = 1,
        recordType_segment = 2,
        recordType_startSegment = 3,
        recordType_linear = 4,
        recordType_startLinear = 5,
    };

    // One record as written, its line counted from 1.
    struct Record
    {
        std::size_t line = 0;
        uint8_t type = 0;
        uint16_t address = 0;
        Bytes data;
    };

    // The bytes of one data record at their absolute address.
    struct Segment
    {
        uint32_t address = 0;
        Bytes bytes;
        std::size_t line = 0;

        uint64_t end() const { return static_cast<uint64_t>(address) + bytes.size(); }
    };

    // Throws vexa::Error for any fault, naming its line.
    static IntelHex parse(std::string_view text);

    const std::vector<Record>& records() const { return m_records; }
    // Data in address order; no two overlap.
    const std::vector<Segment>& segments() const { return m_segments; }
    // The image's bytes from `start` on, `fill` where it gives none.
    Bytes bytesIn(uint32_t start, uint32_t size, uint8_t fill = 0xFF) const;

    // The data again as HEX text: linear address records and data records of up to 16 bytes, CR LF.
    std::string toText() const;

    // "Line N of the HEX image: <what>."
    [[noreturn]] static void refuse(std::size_t line, const std::string& what);

private:
    std::vector<Record> m_records;
    std::vector<Segment> m_segments;
};

} // namespace vexa
