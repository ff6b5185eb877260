#include "Backend/firmware/NodeUpgrader.h"

#include "vexa/firmware/IntelHex.h"

namespace Quennix
{

namespace
{

constexpr uint8_t recordMark = 0x3A;

void padTo(vexa::Bytes& image, std::size_t multiple)
{
    while (image.size() % multiple != 0)
        image.push_back(NodeUpgrader::padding);
}

} // namespace

vexa::Bytes NodeUpgrader::packHexImage(std::string_view text)
{
    vexa::Bytes image;
    if (text.empty())
        return image;
    for (const vexa::IntelHex::Record& record : vexa::IntelHex::parse(text).records())
    {
        const vexa::Bytes header{static_cast<uint8_t>(record.data.size()), static_cast<uint8_t>(record.address >> 8),
                                 static_cast<uint8_t>(record.address), record.type};
        uint8_t sum = 0;
        image.push_back(recordMark);
        for (uint8_t byte : header)
        {
            image.push_back(byte);
            sum = static_cast<uint8_t>(sum + byte);
        }
        for (uint8_t byte : record.data)
        {
            image.push_back(byte);
            sum = static_cast<uint8_t>(sum + byte);
        }
        image.push_back(static_cast<uint8_t>(-sum));
        padTo(image, recordSlot);
    }
    padTo(image, nodePage);
    return image;
}

} // namespace Quennix
