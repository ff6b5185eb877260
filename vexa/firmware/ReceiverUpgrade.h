// A GNSS receiver's firmware written through the inertial device's pass-through: while the device passes
// its serial line to a receiver, the node's connection is closed and the receiver link opens the same
// port to talk to the receiver's flash loader.
//
// Steps (each a member below): check image -> connect -> version -> ROM -> flash loader -> flash
// information and chip erase -> erase -> write -> verify -> release. release() runs on every way out
// once the image is accepted and reopens the node's connection when connect() closed it.
//
// Also the device-side helpers around it: whether a receiver answers through the pass-through, and the
// receiver's safe mode (the way back for a receiver whose firmware does not run).
#pragma once

#include "vexa/core/Connection.h"
#include "vexa/firmware/ReceiverLink.h"
#include "vexa/firmware/UpgradeClock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vexa
{
class GyxNode;
}

// How the upgrade tells its owner where it is, and where the owner may stop it.
struct ReceiverUpgradeHooks
{
    std::function<void()> checkCancel;    // called on every pass of the flash loops; may throw
    std::function<void()> transferStarts; // the erase is about to start
    std::function<void(float)> erased;    // fraction of the erase done
    std::function<void(float)> written;   // fraction of the write done
};

struct ReceiverTimings
{
    uint32_t answerMs = 1000;
    uint32_t eraseReplyMs = 12000;
    uint32_t writeReplyMs = 10000;
    std::chrono::milliseconds portSettle{1000};
};

class ReceiverUpgrade
{
public:
    static constexpr uint32_t flashStart = 72;
    // Time-outs, or refusals, of one packet before the flash pass fails.
    static constexpr int packetAttempts = 3;

    ReceiverUpgrade(vexa::Connection nodeConnection, UpgradeClock& clock = UpgradeClock::system(),
                    ReceiverTimings timings = {});

    // The whole upgrade; std::runtime_error with the step's text on failure, the node's connection
    // reopened first.
    void run(uint32_t baudRate, const vexa::Bytes& image, const ReceiverUpgradeHooks& hooks);

    void connect(uint32_t baudRate);
    void pollVersion();
    void checkRom();
    void startFlashLoader();
    void prepareFlash();
    void eraseFlash(const ReceiverUpgradeHooks& hooks);
    void writeFlash(const ReceiverUpgradeHooks& hooks);
    void verifyFlash();
    void cleanUp();
    void release();

    uint8_t generation() const { return m_generation; }

private:
    enum class Pass
    {
        erase,
        write
    };
    void flashPass(Pass pass, const ReceiverUpgradeHooks& hooks);

    vexa::Connection m_node;
    UpgradeClock& m_clock;
    ReceiverTimings m_timings;
    ReceiverLink m_link;
    bool m_connected = false;
    bool m_nodeClosed = false;
    uint32_t m_flashStartOffset = 0;
    uint8_t m_generation = 0;
    const vexa::Bytes* m_image = nullptr;
    std::optional<ReceiverPacketState> m_packets;
};

// True when the receiver behind the device's current pass-through mode answers a version poll with a
// frame; waits up to `waitMs` for it.
bool receiverResponds(vexa::GyxNode& node, uint32_t waitMs = 1000);

// Enters (leave false) or leaves the receiver's safe mode through the device's GNSS processor, retrying
// the command for at most `limitMs`. After entering, the device goes back to the mode it was in; after
// leaving it stays in the GNSS processor's mode. std::runtime_error "...safe mode on GNSSn failed. <kind>"
// when the command does not go through.
void setGnssReceiverSafeMode(vexa::GyxNode& node, uint8_t receiver, bool leave, uint32_t limitMs,
                             UpgradeClock& clock = UpgradeClock::system());

// Calls `action` until it does not throw; after `limit` has passed since the first call the last error
// goes to the caller. The sleeps between attempts are interruption points.
void retryFor(UpgradeClock& clock, std::chrono::milliseconds interval, std::chrono::milliseconds limit,
              const std::function<void()>& action);
