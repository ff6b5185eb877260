// Turns the bytes a base station's connection receives into wireless packets and routes each one:
// data packets and node discoveries to the base station's packet collector, everything else to the
// waiting command replies. Bytes that are no frame are offered to the replies as raw bytes (some
// base-station replies are bare bytes). Every byte consumed is also handed, classified, to the raw-byte
// collector. Runs on the connection's thread, one call at a time.
//
// The parse loop keeps a committed position c: on return the read position is c, so an incomplete
// frame, or bytes a waiting reply may still want, are read again with the next chunk. Bytes that can
// never start a frame are committed once no reply waits for raw bytes; a complete frame is committed
// even when routing it fails, so one bad packet cannot stall the stream.
#pragma once

#include "vexa/core/DataBuffer.h"
#include "vexa/inertial/RawBytePacketCollector.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessPacketCollector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vexa
{

class ResponseCollector;

class WirelessParser
{
public:
    enum ParsePacketResult
    {
        parsePacketResult_completePacket = 0, // read position after the frame
        parsePacketResult_invalidPacket = 1,  // not this start byte, or fails its check; position at the start
        parsePacketResult_badChecksum = 2,    // position at the start
        parsePacketResult_notEnoughData = 3,  // position at the start
        parsePacketResult_duplicate = 4,      // seen already; read position after the frame
    };

    // What findPacketInBytes returns when it found nothing.
    static constexpr int32_t noPacketFound = -2;

    WirelessParser(WirelessPacketCollector& packetCollector, std::weak_ptr<ResponseCollector> responseCollector,
                   RawBytePacketCollector& rawBytePacketCollector);

    // Consumes what it can from the read position on; every packet read is stamped with `frequency`.
    // An exception from a pass leaves with the read position at the last commit.
    void parse(DataBuffer& data, int32_t frequency);

    // Frames the packet at the read position into `packet` (one of the three framings by start byte).
    ParsePacketResult parseAsPacket(DataBuffer& data, WirelessPacket& packet, int32_t frequency);

    // Routes one packet; true when somebody took it. packetStart: buffer position of its start byte.
    bool processPacket(const WirelessPacket& packet, uint32_t packetStart);

    // After a start byte that announces more bytes than have arrived: looks for a whole frame behind
    // it, so a false start byte with a large length cannot stall the stream. Returns the routed
    // packet's type with the read position after it, or noPacketFound with the position unchanged.
    int32_t findPacketInBytes(DataBuffer& data, int32_t frequency);

    // The duplicate filter: true when the node's last packet of this type had the same unique id.
    bool isDuplicate(const WirelessPacket& packet);

private:
    // A frame that failed, not counted yet. It counts once another frame (whole or failed) begins where it
    // ends; a whole frame inside its span, or scanning past its end without a frame there, shows that its
    // start byte was a byte of something else. Positions relative to the buffer's read position between
    // parse calls (the buffer is compacted in between), absolute during a call.
    struct FailedFrame
    {
        int64_t start;
        int64_t end;
        DropCounter::Reason reason;
        int32_t type;
    };
    void frameFailed(uint32_t start, uint32_t size, DropCounter::Reason reason, int32_t type);
    void frameFound(uint32_t start, uint32_t size);
    void countFailedEndingAt(uint32_t start);
    // Forgets the failed frames that the scan went past.
    void settleFailed(uint32_t scannedTo);
    void rebaseFailed(int64_t by);

    // `peek`: neither the duplicate filter nor the failed frames are asked or updated.
    ParsePacketResult readFrame(DataBuffer& data, WirelessPacket& packet, int32_t frequency, bool peek = false);
    // Where the next whole frame starts from the read position on (the end when none does), which stays.
    uint32_t nextFrameAt(DataBuffer& data, int32_t frequency);
    // processPacket, but a failure is logged and the packet counts as taken.
    bool route(const WirelessPacket& packet, uint32_t packetStart);
    bool findMatchingResponse(DataBuffer& data, uint32_t before);
    bool repliesWaiting() const;
    void handOn(const DataBuffer& data, uint32_t from, uint32_t to, RawBytePacketType type);
    // While replies wait, skipped bytes are kept for them, but only as far back as a reply can reach: else a
    // pass would scan them all again with every chunk.
    void dropSkippedBeforeReplyWindow(const DataBuffer& data, Bytes& skipped, uint32_t& committed);
    void handOnSkipped(Bytes& skipped, RawBytePacketType type);

    WirelessPacketCollector& m_packetCollector;
    std::weak_ptr<ResponseCollector> m_responseCollector;
    RawBytePacketCollector& m_rawBytePacketCollector;
    // (node address, packet type) -> last unique id. Touched only by the connection's thread.
    std::map<std::pair<uint32_t, int32_t>, uint16_t> m_lastUniqueIds;
    WirelessPacket m_packet; // reused for every frame
    std::vector<FailedFrame> m_failed;
};

} // namespace vexa
