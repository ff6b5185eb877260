// The GNSS receivers inside the simulated inertial device, reached through its pass-through modes 5
// and 6: each answers the receiver protocol's frames (0xB5 0x62, class, id, length, payload, two-byte
// sum) and its flash loader's messages, keeps what is flashed and, once a flash is verified, reports the
// image's version text.
//
//   running --(--receiver-cut-after N: N-th flash write)--> lost (silent, flagged by the built-in test)
//   lost --(safe mode 0x0E60 on)--> reachable again (the ROM answers) --(verified flash)--> running
#pragma once

#include "tools/devsim/GyxFraming.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devsim
{

struct ReceiverOptions
{
    std::uint8_t generation = 80;         // --receiver-generation
    bool fis68 = false;                   // --receiver-fis68: the flash information answer has 68 bytes
    unsigned status0 = 0;                 // --receiver-status0 N: the first N flash replies carry status 0
    std::optional<unsigned> silentPacket; // --receiver-silent-packet K: flash write K is never answered
    std::optional<unsigned> cutAfter;     // --receiver-cut-after N: firmware lost after the N-th flash write
};

bool parseReceiverOption(ReceiverOptions& options, const std::string& option,
                         const std::function<const std::string&()>& value);
std::string receiverUsage();

class SimulatedReceiver
{
public:
    static constexpr std::uint32_t romCrc = 0x118B2060;

    explicit SimulatedReceiver(const ReceiverOptions& options) : m_options(options) {}

    // Bytes from the host while the device passes its line to this receiver; frames back.
    std::vector<Bytes> receive(const std::uint8_t* bytes, std::size_t count);
    bool lost() const { return m_lost; }
    void setSafeMode(bool on) { m_safeMode = on; }
    const std::string& version() const { return m_version; }

private:
    std::vector<Bytes> answer(std::uint8_t messageClass, std::uint8_t id, const Bytes& payload);
    Bytes flashReply(std::uint8_t id, std::uint32_t address);

    const ReceiverOptions& m_options;
    Bytes m_buffer;
    bool m_lost = false;
    bool m_safeMode = false;
    std::string m_version = "EXT CORE 1.00 (sim)";
    Bytes m_flash;
    std::set<std::uint32_t> m_erasedSectors; // since the last chip erase
    unsigned m_writes = 0;
    unsigned m_flashReplies = 0;
};

// Both receivers of one device, and the device commands that concern them.
class SimulatedReceivers
{
public:
    explicit SimulatedReceivers(const ReceiverOptions& options)
        : m_receivers{{SimulatedReceiver(options), SimulatedReceiver(options)}}
    {
    }

    // The receiver a communication mode passes the line to.
    SimulatedReceiver* behindMode(std::uint8_t mode);
    // "GNSS Receiver Safe Mode" (0x0E60); none for every other command.
    std::optional<std::vector<GyxPacket>> handle(const GyxPacket& command);
    // Bit 0: receiver 1 lost its firmware; bit 1: receiver 2.
    std::uint8_t lostMask() const;

private:
    std::array<SimulatedReceiver, 2> m_receivers;
};

} // namespace devsim
