/*
 * Decides whether a buffer is an acceptable receiver image, and for which receiver generation.
 * checkReceiverImage looks at the magic and the optional footer first; an image with a magic then
 * also has to pass the address header and the word checksum, and a failed step ends the check with
 * 0. The helpers keep no state between calls apart from constant tables, and imageWordChecksum
 * also supplies the sums that ReceiverLink::verifyFlash sends to the receiver.
 */
#include "vexa/firmware/ReceiverImage.h"

#include "vexa/core/Log.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace
{

constexpr std::size_t minimumSize = 48;
constexpr std::size_t startAddressAt = 12;
constexpr std::size_t secondAddressAt = 16;
constexpr std::size_t endAddressAt = 20;
constexpr std::size_t versionAddressAt = 24;
constexpr std::size_t checkedFrom = 4;
constexpr uint32_t footerMaxImages = 2;
constexpr uint8_t footerOnlyGeneration = 91;

// Does no bounds check: the caller must know that at + 3 lies inside the buffer. Each byte is
// widened before the shift, since 0x80 or more shifted by 24 as a plain int would reach the sign
// bit.
uint32_t le32(const vexa::Bytes& bytes, std::size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

uint8_t generationOfMagic(const vexa::Bytes& image)
{
    static const std::array<std::pair<const char*, uint8_t>, 4> magics{
        {{"UBX5", 50}, {"UB51", 60}, {"UBX7", 70}, {"UBX8", 80}}};
    for (const auto& [magic, generation] : magics)
        if (std::memcmp(image.data(), magic, 4) == 0)
            return generation;
    return 0;
}

bool inFlash(uint32_t address)
{
    // Compares bits 23 to 31, so 0x00800000 to 0x00FFFFFF pass and 0x01000000 is already outside.
    return (address & 0xFF800000u) == 0x00800000u;
}

enum class Footer
{
    none,
    valid,
    invalid
};

// The marker may start 4 to 7 bytes before the end; in front of it, counting back: a zero word, the
// configuration size, the image count, the sizes, the CRC and one unused word.
Footer readFooter(const vexa::Bytes& image, ReceiverImageInfo& info)
{
    std::optional<std::size_t> marker;
    // The match nearest the end wins. The caller's 48-byte minimum keeps the reads below inside
    // the buffer: the marker starts at 41 or later, so with two images the CRC word starts at 17
    // or later.
    for (std::size_t back = 4; back <= 7 && !marker; ++back)
        if (std::memcmp(image.data() + image.size() - back, "UBFL", 4) == 0)
            marker = image.size() - back;
    if (!marker)
        return Footer::none;
    const std::size_t at = *marker;
    const uint32_t count = le32(image, at - 12);
    const uint32_t zero = le32(image, at - 4);
    // The count is bounded before it enters any arithmetic, so 4 * count cannot overflow.
    if (zero != 0 || count > footerMaxImages || at < 20 + 4 * count)
        return Footer::invalid;
    const std::size_t sizesAt = at - 12 - 4 * count;
    const uint32_t crc = le32(image, sizesAt - 4);
    // The CRC runs from the sizes through the marker itself. With two images and the marker at
    // 100, the sizes start at 80, the CRC word is at 76 and the 24 bytes 80 to 103 are covered.
    if (receiverFooterCrc(image.data() + sizesAt, 4 * count + 16) != crc)
        return Footer::invalid;
    info.imageCount = count;
    info.imageSizes.clear();
    for (uint32_t i = 0; i < count; ++i)
        info.imageSizes.push_back(le32(image, sizesAt + 4 * i));
    info.configSize = le32(image, at - 8);
    return Footer::valid;
}

} // namespace

// Summing the running sums makes the result depend on word order: 1, 2, 3 give sum 6 and total 1 +
// 3 + 6 = 10, while 2, 1, 3 give 6 and 11. Both values wrap at 32 bits.
ImageWordChecksum imageWordChecksum(const uint8_t* bytes, std::size_t wordCount)
{
    ImageWordChecksum result;
    for (std::size_t i = 0; i < wordCount; ++i)
    {
        const uint32_t word = static_cast<uint32_t>(bytes[4 * i]) | (static_cast<uint32_t>(bytes[4 * i + 1]) << 8) |
                              (static_cast<uint32_t>(bytes[4 * i + 2]) << 16) |
                              (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
        result.sum += word;
        result.total += result.sum;
    }
    return result;
}

uint32_t receiverFooterCrc(const uint8_t* bytes, std::size_t count)
{
    // Built once, on the first call. An entry holds the effect of eight single-bit steps, so the
    // loop below can take a whole byte at a time.
    static const std::array<uint32_t, 256> table = []
    {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    uint32_t crc = 0x0F5D4C69u;
    for (std::size_t i = 0; i < count; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint8_t checkReceiverImage(const vexa::Bytes& image, ReceiverImageInfo* info)
{
    if (image.size() < minimumSize)
        return 0;
    const uint8_t generation = generationOfMagic(image);
    ReceiverImageInfo footerInfo;
    switch (readFooter(image, footerInfo))
    {
    case Footer::invalid:
        vexa::log::error("Invalid footer found");
        return 0;
    case Footer::valid:
        // Handed out before the header checks, so `info` can be filled although the result is 0.
        if (info)
            *info = footerInfo;
        // Without a magic the address header is not looked at; the footer's CRC alone decides.
        if (generation == 0)
            return footerOnlyGeneration;
        break;
    case Footer::none:
        if (generation == 0)
        {
            vexa::log::debug("No magic word found");
            return 0;
        }
        break;
    }
    const uint32_t start = le32(image, startAddressAt);
    const uint32_t second = le32(image, secondAddressAt);
    const uint32_t end = le32(image, endAddressAt);
    if (!(end >= second && second >= start && inFlash(start) && inFlash(second) && inFlash(end)))
    {
        vexa::log::debug("Image addresses invalid");
        return 0;
    }
    // The checksummed length and the two checksum words behind it must lie in the file.
    const std::size_t length = (end & ~1u) - start;
    if (length < checkedFrom || length + 8 > image.size())
    {
        vexa::log::debug("Image addresses invalid");
        return 0;
    }
    const ImageWordChecksum sums = imageWordChecksum(image.data() + checkedFrom, (length - checkedFrom) / 4);
    if (sums.sum != le32(image, length) || sums.total != le32(image, length + 4))
        return 0;
    const uint32_t versionAddress = le32(image, versionAddressAt);
    std::string version;
    // The version only goes to the log: an address outside the file leaves it empty and does not
    // reject the image.
    if (versionAddress >= start && versionAddress - start < image.size())
    {
        const std::size_t at = versionAddress - start;
        for (std::size_t i = at; i < image.size() && i < at + 100 && image[i] != 0; ++i)
            version.push_back(static_cast<char>(image[i]));
    }
    vexa::log::debug("Image (file size " + std::to_string(image.size()) + ") for receiver generation " +
                     std::to_string(generation / 10) + " accepted");
    vexa::log::debug("Image Ver '" + version + "'");
    return generation;
}

bool receiverImageFits(uint8_t imageGeneration, uint8_t receiverGeneration)
{
    // Without this test, two unknown generations would compare equal in the last line.
    if (imageGeneration == 0 || receiverGeneration == 0)
        return false;
    if (imageGeneration == 60)
        return receiverGeneration == 51 || receiverGeneration == 60;
    if (imageGeneration == footerOnlyGeneration)
        return receiverGeneration == 90;
    return imageGeneration == receiverGeneration;
}
