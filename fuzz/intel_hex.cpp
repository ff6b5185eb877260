// The HEX reader over any text: it refuses with vexa::Error or accepts, and an accepted image written
// out again reads back to the same bytes in the same places.
#include "FuzzInput.h"

#include "vexa/core/Error.h"
#include "vexa/firmware/IntelHex.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vexa::IntelHex hex;
    try
    {
        hex = vexa::IntelHex::parse(text);
    }
    catch (const vexa::Error&)
    {
        return 0;
    }
    const vexa::IntelHex again = vexa::IntelHex::parse(hex.toText());
    for (const vexa::IntelHex::Segment& segment : hex.segments())
    {
        const auto length = static_cast<std::uint32_t>(segment.bytes.size());
        FUZZ_CHECK(again.bytesIn(segment.address, length) == segment.bytes);
    }
    std::size_t bytes = 0;
    std::size_t bytesAgain = 0;
    for (const vexa::IntelHex::Segment& segment : hex.segments())
        bytes += segment.bytes.size();
    for (const vexa::IntelHex::Segment& segment : again.segments())
        bytesAgain += segment.bytes.size();
    FUZZ_CHECK(bytes == bytesAgain);
    return 0;
}
