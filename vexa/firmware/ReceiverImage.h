// The firmware image of a GNSS receiver, checked before anything is sent: a magic word naming the
// receiver generation, a header of flash addresses, the checksummed words with their two-word sum, and
// an optional footer ("UBFL") with the sizes of the images it carries and its own CRC.
#pragma once

#include "vexa/core/ByteStream.h"

#include <cstdint>
#include <vector>

struct ReceiverImageInfo
{
    uint32_t imageCount = 0;
    std::vector<uint32_t> imageSizes;
    uint32_t configSize = 0;
};

// Generation 50, 60, 70 or 80 by the magic, 91 for an image that has only a valid footer; 0 for an
// invalid image. `info` (optional) takes the footer's contents.
uint8_t checkReceiverImage(const vexa::Bytes& image, ReceiverImageInfo* info = nullptr);

// Whether an image of `imageGeneration` may go to a receiver of `receiverGeneration`: a 60 image also
// to 51, a footer-only image to 90, every other only to its own generation.
bool receiverImageFits(uint8_t imageGeneration, uint8_t receiverGeneration);

// The 32-bit sum of the words and the 32-bit sum of the running sums.
struct ImageWordChecksum
{
    uint32_t sum = 0;
    uint32_t total = 0;
};
ImageWordChecksum imageWordChecksum(const uint8_t* bytes, std::size_t wordCount);

// The footer's CRC-32 (reflected 0xEDB88320, started from 0x0F5D4C69, no final complement).
uint32_t receiverFooterCrc(const uint8_t* bytes, std::size_t count);
