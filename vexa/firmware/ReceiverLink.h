// The direct link to a GNSS receiver inside an inertial device, on the serial port that the device
// passes through to it: the port itself (raw 8N1, DTR and RTS on, exclusive), the receiver's frames
// sent plain or with acknowledgement, polls, and the flash loader's erase, write and verify messages.
// Nothing here throws: results are codes, as the upgrade above turns them into its failure texts.
//
// States: closed --open--> open --close--> closed. Waits for bytes block in poll(2) up to their
// deadline; a time-out of 0 makes one pass over what is there.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/firmware/ReceiverFrame.h"
#include "vexa/firmware/UpgradeClock.h"

#include <cstdint>
#include <optional>
#include <string>

// One flash pass (erase or write) over an image in 512-byte packets.
struct ReceiverPacketState
{
    static constexpr uint32_t packetSize = 512;

    ReceiverPacketState(const vexa::Bytes& image, uint32_t flashStart)
        : image(image), flashStart(flashStart),
          packetCount(static_cast<uint32_t>((image.size() + packetSize - 1) / packetSize))
    {
    }

    const vexa::Bytes& image;
    uint32_t flashStart;
    uint32_t packetCount;
    // Set by collectReplies from a loader reply; cleared before each wait.
    bool replied = false;
    uint8_t status = 0;
};

class ReceiverLink
{
public:
    static constexpr std::size_t fisLength = 72;

    explicit ReceiverLink(UpgradeClock& clock = UpgradeClock::system()) : m_clock(clock) {}
    ~ReceiverLink() { close(); }
    ReceiverLink(const ReceiverLink&) = delete;
    ReceiverLink& operator=(const ReceiverLink&) = delete;

    bool open(const std::string& path, uint32_t baudRate);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool setBaudRate(uint32_t baudRate);

    bool send(uint8_t messageClass, uint8_t id, const vexa::Bytes& payload = {});
    // 1 acknowledged, 0 refused, -1 neither after three attempts of `timeoutMs` each.
    int sendWithAck(uint8_t messageClass, uint8_t id, const vexa::Bytes& payload, uint32_t timeoutMs);
    // The answer of the same class and id, three attempts of `timeoutMs` each.
    std::optional<ReceiverFrame> poll(uint8_t messageClass, uint8_t id, const vexa::Bytes& payload, uint32_t timeoutMs);
    // The first frame passing the filters (-1: any) within the time-out.
    std::optional<ReceiverFrame> receive(uint32_t timeoutMs, int messageClass, int id);
    // Takes the flash loader's erase and write replies into the state, waiting up to `timeoutMs` for the
    // first byte; true when a reply came.
    bool collectReplies(ReceiverPacketState& state, uint32_t timeoutMs);
    bool writePacket(const ReceiverPacketState& state, uint32_t index);
    bool sendSectorErase(uint32_t address);
    bool verifyFlash(const vexa::Bytes& image, uint32_t flashAddress);
    // 0 with the 72-byte structure in `fis`, 7 on failure.
    int readFis(vexa::Bytes& fis);

private:
    // Moves what the port holds into the reader; waits up to `timeoutMs` for the first byte.
    void readAvailable(int timeoutMs);
    void drain();

    UpgradeClock& m_clock;
    int m_fd = -1;
    ReceiverFrameReader m_reader;
};
