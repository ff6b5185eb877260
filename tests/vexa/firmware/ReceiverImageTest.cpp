/*
 * Checks how a receiver image is recognised, what its footer yields and which image generation may
 * go on which receiver. The images come from receiverImage and addFooter, and with() damages a
 * copy in one place per case. checkReceiverImage answers with a generation number, or 0 for a
 * refused image, and can fill a ReceiverImageInfo from the footer. The footer CRC is compared with
 * a plain bitwise version computed here.
 */
#include "vexa/firmware/ReceiverImage.h"

#include "support/LogRecorder.h"
#include "vexa/firmware/ReceiverTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using rxtest::addFooter;
using rxtest::putLe32;
using rxtest::receiverImage;
using vexa::Bytes;

// Takes the image by value, so the change stays in the copy and the shared images remain whole for
// the cases after it.
Bytes with(Bytes image, const std::function<void(Bytes&)>& change)
{
    change(image);
    return image;
}

} // namespace

TEST(ReceiverImage, Checks)
{
    testsupport::LogRecorder log;
    // 64 checked bytes and two checksum words of 4 bytes fill the 72 bytes exactly. Cut to 68, the
    // second word is missing.
    const Bytes plain = receiverImage("UBX8", 64, 72);
    // These bytes form no known magic, so the generation 91 can come from the footer alone.
    Bytes footerOnly(60, 0xEE);
    addFooter(footerOnly, {1000, 2000}, 16);
    struct Case
    {
        const char* name;
        Bytes image;
        // The expected answer; 0 stands for a refused image.
        uint8_t generation;
    } cases[] = {
        {"generation 8, no footer", plain, 80},
        {"each magic", receiverImage("UBX5"), 50},
        {"UB51", receiverImage("UB51"), 60},
        {"UBX7", receiverImage("UBX7"), 70},
        {"no magic, no footer", receiverImage("ABCD"), 0},
        {"one checksummed byte changed", with(plain, [](Bytes& b) { b[40] ^= 1; }), 0},
        {"47 bytes", Bytes(plain.begin(), plain.begin() + 47), 0},
        {"48 bytes checked further", receiverImage("UBX8", 40, 48), 80},
        {"checksum words past the end", Bytes(plain.begin(), plain.begin() + 68), 0},
        {"end below start", with(plain, [](Bytes& b) { putLe32(b, 20, 0x7FFFFF); }), 0},
        {"addresses out of flash", with(plain, [](Bytes& b) { putLe32(b, 12, 0x1000000); }), 0},
        {"length past the file", with(plain, [](Bytes& b) { putLe32(b, 20, 0x800000 + 4000); }), 0},
        {"the magic lies outside the checksum", with(plain, [](Bytes& b) { b[3] = '5'; }), 50},
        {"footer only", footerOnly, 91},
        {"footer with a magic", with(plain, [](Bytes& b) { addFooter(b, {64}, 0); }), 80},
        {"footer marker 7 bytes back", with(plain, [](Bytes& b) { addFooter(b, {64}, 0, 7); }), 80},
        {"footer marker 8 bytes back is no footer", with(footerOnly, [](Bytes& b) { b.insert(b.end(), 4, 0); }), 0},
        {"footer with three images",
         with(plain,
              [](Bytes& b) {
                  // A footer that is found but broken refuses the image even though its magic is
                  // good.
                  addFooter(b, {1, 2, 3}, 0);
              }),
         0},
        {"footer CRC wrong", with(footerOnly, [](Bytes& b) { b[b.size() - 12] ^= 1; }), 0},
        {"footer zero word set",
         with(plain,
              [](Bytes& b)
              {
                  addFooter(b, {64}, 0);
                  // Eight bytes before the end lies the word that must be zero, between the config
                  // size and the marker.
                  b[b.size() - 8] = 1;
              }),
         0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkReceiverImage(c.image), c.generation) << c.name;
}

TEST(ReceiverImage, FooterContentsAndItsCrc)
{
    Bytes image(60, 0);
    addFooter(image, {1000, 2000}, 16);
    ReceiverImageInfo info;
    ASSERT_EQ(checkReceiverImage(image, &info), 91);
    EXPECT_EQ(info.imageCount, 2u);
    EXPECT_EQ(info.imageSizes, (std::vector<uint32_t>{1000, 2000}));
    EXPECT_EQ(info.configSize, 16u);
    // The table CRC started from 0x0F5D4C69 and never complemented: over no bytes it is the start value.
    EXPECT_EQ(receiverFooterCrc(nullptr, 0), 0x0F5D4C69u);
    // Reference for the CRC: the reflected polynomial taken one bit at a time, low bit first, with
    // the running value returned as it is.
    const auto bitwise = [](const Bytes& bytes)
    {
        uint32_t crc = 0x0F5D4C69u;
        for (uint8_t byte : bytes)
        {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        return crc;
    };
    const Bytes sample{'U', 'B', 'F', 'L', 0, 1, 2, 0xFF};
    EXPECT_EQ(receiverFooterCrc(sample.data(), sample.size()), bitwise(sample));
}

// The match is not plain equality: image 60 also goes on receiver 51, and image 91 on receiver 90.
// A receiver of unknown generation, 0, takes no 80 image.
TEST(ReceiverImage, GenerationFits)
{
    const std::tuple<int, int, bool> table[] = {{80, 80, true},  {80, 70, false}, {60, 51, true},  {60, 60, true},
                                                {50, 51, false}, {91, 90, true},  {91, 80, false}, {80, 0, false}};
    for (const auto& [image, receiver, fits] : table)
        EXPECT_EQ(receiverImageFits(image, receiver), fits) << image << " on " << receiver;
}
