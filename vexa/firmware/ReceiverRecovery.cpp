/*
 * Turns one built-in test reply into a two-bit mask of receivers to recover, treating any failure
 * to get that reply as nothing to recover.
 */
#include "vexa/firmware/ReceiverRecovery.h"

#include "vexa/core/Log.h"
#include "vexa/inertial/GyxNode.h"

namespace vexa
{

namespace
{

constexpr uint8_t deviceSet = 0x01;
constexpr uint8_t continuousBuiltInTest = 0x08;
constexpr uint8_t builtInTestReply = 0x88;

// Byte 12 bit 7: the receivers are not reachable at all; byte 13 bits 1 and 6: receiver 1 and 2 faults.
constexpr std::size_t summaryByte = 12;
constexpr std::size_t receiverByte = 13;

} // namespace

uint8_t receiversNeedRecovery(GyxFacade& node)
{
    log::info("Checking if receivers need recovery.");
    ByteStream data;
    try
    {
        data = node.doCommandForData(deviceSet, continuousBuiltInTest, ByteStream(), true, true, builtInTestReply);
    }
    catch (...)
    {
        return 0;
    }
    // The highest index read is 13, so at least 14 bytes are needed.
    if (data.size() <= receiverByte)
        return 0;
    if ((data.read_uint8(summaryByte) & 0x80) != 0)
        return 3;
    const uint8_t faults = data.read_uint8(receiverByte);
    // Moves bits 1 and 6 down to bits 0 and 1: 0x02 gives 1, 0x40 gives 2 and 0x42 gives 3.
    return static_cast<uint8_t>(((faults >> 1) & 0x01) | (((faults >> 6) & 0x01) << 1));
}

} // namespace vexa
