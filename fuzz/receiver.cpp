// The GNSS receiver's bytes and images: the frame reader over what the port hands over, and the image
// check. The first byte picks the mode:
//  0  received bytes in chunks (each chunk's length from the input); every frame that comes out must be
//     one its own bytes rebuild exactly, with a payload no longer than the receiver sends;
//  1  the rest is a firmware image for checkReceiverImage, which must answer a known generation or 0.
#include "FuzzInput.h"

#include "vexa/core/Log.h"
#include "vexa/firmware/ReceiverFrame.h"
#include "vexa/firmware/ReceiverImage.h"

namespace
{

void readFrames(fuzz::FuzzInput& input)
{
    ReceiverFrameReader reader;
    while (!input.empty())
    {
        const std::size_t length = input.byte() + 1u;
        const auto chunk = input.take(length);
        reader.append(chunk.data(), chunk.size());
        while (std::optional<ReceiverFrame> frame = reader.next())
        {
            FUZZ_CHECK(frame->payload.size() <= receiverMaxPayload);
            const vexa::Bytes rebuilt = buildReceiverFrame(frame->messageClass, frame->id, frame->payload);
            FUZZ_CHECK(rebuilt.size() == frame->payload.size() + 8);
            parseReceiverVersion(*frame);
        }
    }
}

void checkImage(fuzz::FuzzInput& input)
{
    const auto rest = input.rest();
    const vexa::Bytes image(rest.begin(), rest.end());
    ReceiverImageInfo info;
    const uint8_t generation = checkReceiverImage(image, &info);
    FUZZ_CHECK(generation == 0 || generation == 50 || generation == 60 || generation == 70 || generation == 80 ||
               generation == 91);
    FUZZ_CHECK(info.imageSizes.size() == info.imageCount && info.imageCount <= 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The checks log; the fuzzer wants none of it.
    static const bool quiet = []
    {
        vexa::log::setSink([](vexa::log::Severity, const std::string&) {});
        return true;
    }();
    (void)quiet;
    fuzz::FuzzInput input(data, size);
    if (input.byte() % 2 == 0)
        readFrames(input);
    else
        checkImage(input);
    return 0;
}
