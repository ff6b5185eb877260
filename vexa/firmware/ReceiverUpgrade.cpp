/*
 * Replaces a receiver's firmware over the serial port that normally belongs to the device's node.
 * ReceiverUpgrade::run checks the image, takes the port from the node, identifies the receiver and
 * its ROM, starts the flash loader, and then erases, writes and verifies. The steps depend on this
 * order, as they pass the generation, flash address and packet state on through members. A step
 * reports failure by throwing, and release gives the port back on success and failure alike. The
 * free functions at the end work through the node's own connection instead.
 */
#include "vexa/firmware/ReceiverUpgrade.h"

#include "vexa/core/Error.h"
#include "vexa/core/Log.h"
#include "vexa/core/SerialConnection.h"
#include "vexa/firmware/InertialProcessors.h"
#include "vexa/firmware/ReceiverImage.h"
#include "vexa/inertial/GyxNode.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace
{

using namespace ReceiverMessage;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

constexpr auto modeSwitchInterval = milliseconds(1200);
constexpr auto modeSwitchLimit = milliseconds(10000);
constexpr auto modeSettle = milliseconds(5000);
constexpr auto rebootWait = milliseconds(5000);
constexpr auto enterSafeModeInterval = milliseconds(1000);
constexpr auto leaveSafeModeInterval = milliseconds(5000);
constexpr uint64_t safeModeExtraTimeoutMs = 5000;
constexpr uint8_t gnssSet = 0x0E;
constexpr uint8_t safeModeCommand = 0x60;
constexpr auto replySlice = milliseconds(100);

struct KnownRom
{
    uint32_t crc;
    int version; // × 100
};
// Versions are split by 100 for the log: 40 prints as 0.40 and 101 as 1.01.
constexpr std::array<KnownRom, 3> knownRoms{{{0xCAAF619C, 40}, {0xDD3FE36C, 101}, {0x118B2060, 102}}};

std::string format(const char* pattern, ...)
{
    // Longer text is cut to 119 characters, and vsnprintf still ends it with a zero. The arguments
    // must match the pattern, since variadic arguments are not converted to fit it.
    char text[120];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

void info(const std::string& text)
{
    vexa::log::info(text);
}
void detail(const std::string& text)
{
    vexa::log::debug(text);
}

[[noreturn]] void fail(const std::string& text)
{
    throw std::runtime_error(text);
}

uint32_t le32(const vexa::Bytes& bytes, std::size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Restores the node's reply time-out on every way out.
class TimeoutRestore
{
public:
    // Keeps a reference, so the node must outlive this object.
    explicit TimeoutRestore(vexa::GyxNode& node) : m_node(node), m_saved(node.timeout()) {}
    ~TimeoutRestore() { m_node.setTimeout(m_saved); }
    TimeoutRestore(const TimeoutRestore&) = delete;
    TimeoutRestore& operator=(const TimeoutRestore&) = delete;
    uint64_t saved() const { return m_saved; }

private:
    vexa::GyxNode& m_node;
    uint64_t m_saved;
};

} // namespace

// Runs the action at least once and rethrows its last exception when the time is up. The limit is
// tested only after a failure, so a last attempt can start later than the limit: with 1200 ms, a
// limit of 10000 ms and an action that fails at once, the tries come at 0, 1200 and so on to
// 10800, ten in all.
void retryFor(UpgradeClock& clock, milliseconds interval, milliseconds limit, const std::function<void()>& action)
{
    const auto start = clock.now();
    for (;;)
    {
        try
        {
            action();
            return;
        }
        catch (const boost::thread_interrupted&)
        {
            // This handler must stand before the catch-all, which would take an interruption for a
            // failure and try again.
            throw;
        }
        catch (...)
        {
            if (clock.now() - start >= limit)
                throw;
        }
        // Lets an interruption end the retries even if the action itself has no interruption
        // point.
        boost::this_thread::interruption_point();
        clock.sleep(interval);
    }
}

ReceiverUpgrade::ReceiverUpgrade(vexa::Connection nodeConnection, UpgradeClock& clock, ReceiverTimings timings)
    : m_node(std::move(nodeConnection)), m_clock(clock), m_timings(timings), m_link(clock)
{
}

void ReceiverUpgrade::run(uint32_t baudRate, const vexa::Bytes& image, const ReceiverUpgradeHooks& hooks)
{
    info("Verifying receiver firmware image.");
    // Done before the node is disconnected, so a bad image leaves the device connection alone.
    const uint8_t imageGeneration = checkReceiverImage(image);
    if (imageGeneration == 0)
        fail("Receiver firmware image invalid.");
    // Only the address is kept, and m_packets refers to the same buffer, so the image must stay
    // alive and unchanged until run is over.
    m_image = &image;
    detail(format("Connection baud: %u", baudRate));
    try
    {
        connect(baudRate);
        pollVersion();
        // A receiver takes only an image built for its own generation.
        if (!receiverImageFits(imageGeneration, m_generation))
            fail("Receiver firmware image does not fit the receiver.");
        checkRom();
        startFlashLoader();
        prepareFlash();
        info("Initializing receiver upgrade.");
        // Needs the flash address that checkRom has set.
        m_packets.emplace(image, m_flashStartOffset);
        if (hooks.transferStarts)
            hooks.transferStarts();
        eraseFlash(hooks);
        writeFlash(hooks);
        verifyFlash();
    }
    catch (...)
    {
        // An error while giving the port back is only logged, so that the `throw` below still
        // passes on the failure that ended the upgrade.
        try
        {
            release();
        }
        catch (const std::exception& error)
        {
            vexa::log::error(std::string("Reopening the device connection failed: ") + error.what());
        }
        throw;
    }
    // Outside the try block on purpose of control flow: a failed reconnect after a good upgrade
    // reaches the caller, and release is not run a second time.
    release();
}

void ReceiverUpgrade::connect(uint32_t baudRate)
{
    // Only a serial line passes through to the receiver.
    if (m_node.type() != vexa::Connection::serial)
        fail("Receiver module connection failed.");
    const std::string path = vexa::SerialConnection::devicePath(m_node.port());
    m_node.disconnect();
    // Set as soon as the node has let go of the port, so that release reconnects it even if
    // opening the link fails next.
    m_nodeClosed = true;
    m_clock.sleep(m_timings.portSettle);
    info("Connecting to receiver module.");
    if (!m_link.open(path, baudRate))
        fail("Receiver module connection failed.");
    m_connected = true;
}

void ReceiverUpgrade::pollVersion()
{
    info("Polling receiver version information.");
    const std::optional<ReceiverFrame> answer = m_link.poll(monitorClass, monitorVersion, {}, m_timings.answerMs);
    if (!answer)
        fail("Receiver version poll failed.");
    // run compares this generation with the image's. The log splits it by 10, so 51 prints as 5.1.
    m_generation = parseReceiverVersion(*answer);
    detail(format("Receiver generation %d.%d", m_generation / 10, m_generation % 10));
}

void ReceiverUpgrade::checkRom()
{
    m_flashStartOffset = flashStart;
    info("Polling receiver ROM CRC.");
    const std::optional<ReceiverFrame> answer = m_link.poll(loaderClass, romCrc, {}, m_timings.answerMs);
    // The CRC is read from bytes 8 to 11, hence the minimum of 12.
    if (!answer || answer->payload.size() < 12)
        fail("Could not get receiver ROM CRC");
    const uint32_t crc = le32(answer->payload, 8);
    detail(format("Receiver ROM CRC: 0x%02X", crc));
    const auto rom =
        std::find_if(knownRoms.begin(), knownRoms.end(), [crc](const KnownRom& r) { return r.crc == crc; });
    // An unknown ROM ends the upgrade before the loader is started or anything is erased.
    if (rom == knownRoms.end())
    {
        detail(format("Receiver %d.%02d ROM version unknown 0x%02X.", m_generation / 10, m_generation % 10, crc));
        fail("Receiver ROM version unknown.");
    }
    detail(format("Receiver ROM %d.%02d hardware detected (0x%02X).", rom->version / 100, rom->version % 100, crc));
}

void ReceiverUpgrade::startFlashLoader()
{
    info("Starting receiver LDR TSK.");
    // Only silence (-1) is a failure here. After a refusal (0) the upgrade goes on, and the
    // identification below decides whether a loader is there.
    if (m_link.sendWithAck(loaderClass, loaderStart, {0x01}, m_timings.answerMs) < 0)
        fail("Starting receiver flash loader failed.");
    info("Identifying receiver flash loader.");
    const std::optional<ReceiverFrame> answer = m_link.poll(loaderClass, loaderIdentify, {}, m_timings.answerMs);
    if (!answer || answer->payload.size() != 1)
        fail("Receiver flash loader identification failed.");
    // One byte carries both numbers, the major one in the high half: 0x21 prints as 2.1.
    detail(format("Receiver uploader version %d.%d detected.", answer->payload[0] >> 4, answer->payload[0] & 0x0F));
    info("Stopping receiver GPS operation.");
    // Sent without waiting for an acknowledgement; only a failed write counts as an error.
    if (!m_link.send(configClass, configReset, {0x00, 0x00, 0x08, 0x00}))
        fail("Failed to stop receiver GPS operation.");
}

void ReceiverUpgrade::prepareFlash()
{
    info("Polling receiver FIS data.");
    vexa::Bytes fis;
    if (m_link.readFis(fis) != 0)
        fail("Failed to get receiver FIS data.");
    info("Clearing receiver array of block contents.");
    info("Polling receiver MON-VER.");
    // Only the fact that the receiver answers matters here; the content is not used.
    if (!m_link.poll(monitorClass, monitorVersion, {}, m_timings.answerMs))
        fail("Polling receiver MON-VER failed.");
    info("Updating receiver FIS.");
    // Sends back the structure that readFis has read and, for the older layout, changed. A refusal
    // or a time-out is logged and does not stop the upgrade.
    switch (m_link.sendWithAck(loaderClass, ReceiverMessage::fis, fis, m_timings.answerMs))
    {
    case 1:
        info("FIS sent to the receiver.");
        break;
    case 0:
        info("FIS not accepted by receiver.");
        break;
    default:
        info("Receiver FIS message timed out.");
        break;
    }
    info("Sending receiver chip erase command.");
    // Stricter than the step before: a refusal and a time-out both end the upgrade.
    if (m_link.sendWithAck(loaderClass, chipErase, {}, m_timings.answerMs) != 1)
        fail("Could not send receiver chip erase command.");
}

void ReceiverUpgrade::eraseFlash(const ReceiverUpgradeHooks& hooks)
{
    info("Erasing old receiver flash.");
    flashPass(Pass::erase, hooks);
}

void ReceiverUpgrade::writeFlash(const ReceiverUpgradeHooks& hooks)
{
    info("Writing new receiver flash.");
    flashPass(Pass::write, hooks);
}

// A packet is sent again after a lost write, a refusal (status 0) or a missing reply; three failures,
// or three time-outs, of one packet end the pass.
void ReceiverUpgrade::flashPass(Pass pass, const ReceiverUpgradeHooks& hooks)
{
    // Both passes share this state, which run creates before the first one.
    ReceiverPacketState& state = *m_packets;
    const bool erase = pass == Pass::erase;
    const char* failedText =
        erase ? "Receiver erase failed at packet %u of %u." : "Receiver write failed at packet %u of %u.";
    const char* timeoutText = erase ? "Receiver erase command timed out at packet %u of %u."
                                    : "Receiver write command timed out at packet %u of %u.";
    const milliseconds replyWait(erase ? m_timings.eraseReplyMs : m_timings.writeReplyMs);
    const auto& progress = erase ? hooks.erased : hooks.written;
    // The two counters are separate, so a packet that alternates between refusals and missing
    // replies can get more tries than one that fails in a single way.
    int failures = 0;
    int timeouts = 0;
    // Packets count from 1 for the messages and the progress. The number moves on only at the end
    // of the body, so each `continue` repeats the same packet.
    for (uint32_t packet = 1; packet <= state.packetCount;)
    {
        if (hooks.checkCancel)
            hooks.checkCancel();
        // Packet 1 goes to the flash start and packet 3 to 1024 bytes behind it.
        const uint32_t address = state.flashStart + (packet - 1) * ReceiverPacketState::packetSize;
        const bool sent = erase ? m_link.sendSectorErase(address) : m_link.writePacket(state, packet - 1);
        if (!sent)
        {
            if (++failures >= packetAttempts)
                fail(format(failedText, packet, state.packetCount));
            continue;
        }
        // Must be cleared before the wait, or the reply to the previous packet would count for
        // this one.
        state.replied = false;
        state.status = 0;
        const auto deadline = SteadyClock::now() + replyWait;
        // Waits in slices of at most 100 ms, so that a cancel request is noticed long before a
        // longer reply time-out ends.
        while (!state.replied && SteadyClock::now() < deadline)
        {
            if (hooks.checkCancel)
                hooks.checkCancel();
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now());
            // The deadline can pass between the loop test and this line. The lower bound then
            // keeps a negative rest from turning into a huge unsigned time-out.
            m_link.collectReplies(state, static_cast<uint32_t>(std::clamp(left, milliseconds(0), replySlice).count()));
        }
        if (!state.replied)
        {
            if (++timeouts >= packetAttempts)
                fail(format(timeoutText, packet, state.packetCount));
            continue;
        }
        if (state.status == 0)
        {
            if (++failures >= packetAttempts)
                fail(format(failedText, packet, state.packetCount));
            continue;
        }
        // Only failures on the same packet add up; a good reply gives the next packet its full
        // number of tries.
        failures = 0;
        timeouts = 0;
        // Reaches exactly 1 with the last packet, once in each pass.
        if (progress)
            progress(static_cast<float>(packet) / static_cast<float>(state.packetCount));
        ++packet;
    }
}

void ReceiverUpgrade::verifyFlash()
{
    info("Verifying image on receiver hardware.");
    // Must use the same start address as the erase and write passes, since the receiver compares
    // what lies there.
    if (!m_link.verifyFlash(*m_image, m_flashStartOffset))
        fail("Receiver CRC check error. Verification failed.");
    info("Receiver upgrade succeeded.");
}

void ReceiverUpgrade::cleanUp()
{
    info("Cleaning up from receiver upgrade.");
    // Drops the reference to the caller's image, which may not live longer than run.
    m_packets.reset();
}

void ReceiverUpgrade::release()
{
    // The two flags record how far connect got, so only what was really opened or closed is
    // undone, and a second call does neither again.
    if (m_connected)
    {
        info("Disconnecting from the receiver module.");
        // The link holds the port exclusively, so it has to close before the node can open the
        // port again.
        m_link.close();
        m_connected = false;
    }
    cleanUp();
    if (m_nodeClosed)
    {
        info("Sending connection back to Quennix.");
        // Cleared before the call, so a reconnect that throws is not tried again by a later
        // release.
        m_nodeClosed = false;
        m_node.reconnect();
    }
}

bool receiverResponds(vexa::GyxNode& node, uint32_t waitMs)
{
    vexa::Connection& connection = node.impl()->connection();
    // Remembered so that both ways out put the connection back into the mode the caller had.
    const bool wasRaw = connection.isRawByteMode();
    connection.rawByteMode(true);
    // Old bytes must go first, or a frame received earlier could pass as the answer.
    connection.clearBuffer();
    info("Verifying the receiver is working.");
    bool answered = false;
    try
    {
        // Only the writing is repeated, at most about one second long; the answer is awaited once,
        // for up to waitMs.
        retryFor(UpgradeClock::system(), milliseconds(250), milliseconds(1000),
                 [&] { connection.write(buildReceiverFrame(monitorClass, monitorVersion, {})); });
        // Noise on the line is no answer: it must be the receiver's own frame.
        const vexa::Bytes answer = connection.getRawBytesWithPattern({0xB5, 0x62}, waitMs);
        answered = !answer.empty();
    }
    catch (...)
    {
        connection.rawByteMode(wasRaw);
        throw;
    }
    connection.rawByteMode(wasRaw);
    return answered;
}

void setGnssReceiverSafeMode(vexa::GyxNode& node, uint8_t receiver, bool leave, uint32_t limitMs, UpgradeClock& clock)
{
    TimeoutRestore timeout(node);
    // Added to the caller's own time-out; the guard above restores that value even if a later step
    // throws.
    node.setTimeout(timeout.saved() + safeModeExtraTimeoutMs);
    // Has to be read before the switch below, which would otherwise overwrite the mode to return
    // to.
    const uint8_t previousMode = node.getCommunicationMode();
    info("Setting device to GNSS direct mode.");
    retryFor(clock, modeSwitchInterval, modeSwitchLimit,
             [&] { node.setCommunicationMode(static_cast<uint8_t>(CommunicationMode::GNSS)); });
    clock.sleep(modeSettle);

    const std::string step = format("%sabling safe mode on GNSS%d.", leave ? "Dis" : "En", receiver);
    // Drops the full stop, so the text can be continued, as in "Enabling safe mode on GNSS1
    // failed."
    const std::string stepName = step.substr(0, step.size() - 1);
    info(step);
    const auto start = clock.now();
    // The first matching handler wins, so the general vexa::Error comes after the specific ones.
    // All of them end in a std::runtime_error, so callers tell the causes apart only by the text.
    try
    {
        // Tries come 5 seconds apart when leaving and 1 second apart when entering, until limitMs
        // is used up.
        retryFor(clock, leave ? leaveSafeModeInterval : enterSafeModeInterval, milliseconds(limitMs),
                 [&]
                 {
                     node.doCommandForData(gnssSet, safeModeCommand,
                                           vexa::ByteStream(vexa::Bytes{receiver, leave ? uint8_t(0) : uint8_t(1)}),
                                           true, false, 0);
                 });
        info("Waiting for receiver to reboot.");
        clock.sleep(rebootWait);
        // Includes the 5 seconds of reboot wait, so the logged time is never below that with a
        // real clock.
        const double seconds = std::chrono::duration<double>(clock.now() - start).count();
        info(format("%s completed successfully after %.2f seconds.", stepName.c_str(), seconds));
    }
    catch (const vexa::Error_GyxCmdFailed&)
    {
        fail(stepName + " failed. Command Failed.");
    }
    catch (const vexa::Error_Communication&)
    {
        fail(stepName + " failed. Communication Error.");
    }
    catch (const vexa::Error_NotSupported&)
    {
        fail(stepName + " failed. Command Not Supported.");
    }
    catch (const vexa::Error&)
    {
        fail(stepName + " failed. Generic VEXA Error.");
    }
    catch (const boost::thread_interrupted&)
    {
        // Here an interruption becomes an ordinary failure, while during the mode switches outside
        // this block it leaves the function unchanged.
        fail(stepName + " failed. Thread Interruption.");
    }
    catch (...)
    {
        fail(stepName + " failed. Unknown Error.");
    }
    // After leaving safe mode the device stays in GNSS direct mode; only entering goes on to
    // switch it back.
    if (leave)
        return;
    info(format("Setting device back to GNSS%d direct mode.", receiver));
    // Restores the mode read at the start, whichever it was.
    retryFor(clock, modeSwitchInterval, modeSwitchLimit, [&] { node.setCommunicationMode(previousMode); });
    clock.sleep(modeSettle);
}
