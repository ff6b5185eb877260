// Small functions the whole device library shares: numbers from bytes and back, sleeping, the clock,
// and the text helpers behind device and port names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa::Utils
{

// Bytes are given in arrival order; littleEndian means the first byte is the least significant.
uint16_t make_uint16(uint8_t b0, uint8_t b1, bool littleEndian = false);
uint32_t make_uint32(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, bool littleEndian = false);
uint64_t make_uint64(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7,
                     bool littleEndian = false);
float make_float(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, bool littleEndian = false);
// b0 is always the most significant byte.
double make_double(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7);

// Most significant byte first.
std::array<uint8_t, 4> split_uint32(uint32_t value);
void split_uint32(uint32_t value, uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3);
// Most significant byte first unless littleEndian.
std::array<uint8_t, 4> split_float(float value, bool littleEndian = false);

void threadSleep(uint64_t milliseconds);

// Nanoseconds since 1970 from the process's time base: never goes backwards while the process runs.
uint64_t getCurrentSystemTime();

// 2 to the power ceil(log2(x)); 0 for x = 0.
uint32_t roundUpToPowerOfTwo(double x);
// Remainder of x / y with the sign of x.
float floatModulus(float x, float y);

void strTrim(std::string& text);
// Drops every byte outside blank to "~".
std::string removeNonPrintable(const std::string& text);
// Splits at every occurrence of the whole delimiter text.
std::vector<std::string> tokenize(const std::string& text, const std::string& delimiter, bool keepEmpty = false);
// Every character other than an ASCII letter, digit, '-', '.' or '_' becomes '-'.
void sanitizeName(std::string& text);
bool containsText(const std::string& text, const std::string& part);
// Also erases occurrences that form when the pieces around an erased one join.
void removeAllOccurrences(std::string& text, const std::string& part);
void removeUnderscores(std::string& text);

// The host of a URL: the text between "://" and the first '/' or '?' after it; empty when the URL
// has no "://" or nothing of "/?" follows.
std::string hostFromUrl(const std::string& url);

} // namespace vexa::Utils
