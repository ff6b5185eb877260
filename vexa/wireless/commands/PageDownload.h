// Download of one 264-byte page of a node's memory: its datalog pages, and at pages 0 and 1 its EEPROM
// image (words big-endian, page p holding locations p x 264 on). The command is five raw bytes (ReadPage);
// the node answers with the raw byte 0x05, then the 264 bytes and their 16-bit sum, over as many chunks
// as the link makes of them.
//
// States of the reply: waiting -> (0x05) acknowledged -> (266 bytes whose sum holds) complete. A page whose
// sum does not hold is dropped and collection starts again with the next byte; no failure reply exists,
// so a node that does not answer ends the command by time-out.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <cstdint>
#include <memory>

namespace vexa
{

class PageDownload
{
public:
    static constexpr uint16_t commandId = 0x0005;
    static constexpr uint32_t pageSize = 264;

    class Response : public WirelessResponsePattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
        ~Response() override;

        using WirelessResponsePattern::match;
        using WirelessResponsePattern::match_success;
        bool match(DataBuffer& data) override;
        // The acknowledgement: one byte 0x05, consumed; anything else is left where it is.
        bool matchAck(DataBuffer& data);
        // Takes the page's bytes as they come, up to 266; true once they are whole and their sum holds.
        bool match_success(DataBuffer& data) override;
        using WirelessResponsePattern::match_fail;
        // A lone "!" is a refusal; the page's own matcher never hands it here.
        bool match_fail(DataBuffer& data) override;

        // The page's 264 bytes once complete (what has been collected before).
        ByteStream data() const;
        bool ackReceived() const;

    private:
        ByteStream m_page;
        bool m_ackReceived = false;
    };
};

// Reading a page back after writing it: the same command and reply as a page download.
class ReadPage
{
public:
    static ByteStream buildCommand(uint32_t nodeAddress, uint16_t pageIndex);

    using Response = PageDownload::Response;
};

} // namespace vexa
