// 256 KB of firmware through each of the inertial device's upgrade paths, 256 KB through a base station's
// and a node's armed upgrade commands, and 128 KB of HEX image through a base station's microcontroller
// bootloader, against the simulator on a pseudo-terminal: FirmwareUpgrade/<path>/upgrade runs the program's own driver, FirmwareUpgrade/<path>/link
// sends the same frames by a plain write-and-wait loop on the same terminal and simulator in the same run.
// Counter overLink (on .../upgrade): the driver's time over the loop's (goal: at most 1.2).
#include "Backend/firmware/BaseStationUpgrader.h"
#include "Backend/firmware/HexImage.h"
#include "support/DevsimProcess.h"
#include "support/SrecCat.h"
#include "vexa/core/Connection.h"
#include "vexa/core/SerialConnection.h"
#include "vexa/firmware/GyxBootloader.h"
#include "vexa/firmware/GyxBootloaderCommands.h"
#include "vexa/firmware/ReceiverFrame.h"
#include "vexa/firmware/ReceiverUpgrade.h"
#include "vexa/firmware/YModemBootloader.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/wireless/BaseStation.h"
#include "vexa/wireless/commands/BaseStation_Upgrade.h"
#include "vexa/wireless/commands/NodeUpgrade.h"

#include <boost/thread/thread.hpp>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using vexa::Bytes;
using Clock = std::chrono::steady_clock;

// The size must stay a multiple of YModemBootloader::blockSize, since BM_YModem cuts whole blocks
// without clamping the last one, and a multiple of four, since receiverFirmware sums whole 32-bit
// words.
constexpr std::size_t imageSize = 256 * 1024;

// The seconds of each path's loop, for the driver's counter.
std::map<std::string, double>& linkSeconds()
{
    // One map serves every benchmark in the process, keyed by the path name given to report(). A
    // link run fills its entry and the upgrade run of the same name reads it later.
    static std::map<std::string, double> seconds;
    return seconds;
}

Bytes firmware()
{
    // The multiplier 7 is odd, so each run of 256 bytes holds every byte value once: 1, 8, 15 and
    // so on to 253 at index 36, then 260 cut to 4 at index 37. Bytes that a terminal in its normal
    // mode would interpret therefore do occur in the image.
    Bytes image(imageSize);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 1);
    return image;
}

// A receiver image of 256 KB: magic, addresses, word checksum.
Bytes receiverFirmware()
{
    // The header and the last eight bytes overwrite the test pattern, the rest stays as firmware()
    // made it. The order matters: the header fields must be in place before the sums are taken,
    // because the sums cover them.
    Bytes image = firmware();
    // Stores a value with its lowest byte first, so 0x800000 becomes 00 00 80 00.
    const auto put = [&image](std::size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            image[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    std::memcpy(image.data(), "UBX8", 4);
    // The last eight bytes hold the two sums and are not summed themselves: 262144 - 8 = 262136,
    // or 0x3FFF8, which makes the field at offset 20 0x83FFF8.
    const uint32_t checked = imageSize - 8;
    put(12, 0x800000);
    put(16, 0x800000);
    put(20, 0x800000 + checked);
    put(24, 0x800000);
    // Two running sums modulo 2^32. The second adds up the first after each word, so it depends on
    // the order of the words: for words a and b, sum is a + b and total is 2a + b. The magic in
    // bytes 0 to 3 is left out because the loop begins at 4.
    uint32_t sum = 0;
    uint32_t total = 0;
    for (std::size_t i = 4; i + 4 <= checked; i += 4)
    {
        // The top byte is made unsigned before its shift, since a byte of 0x80 or more shifted by
        // 24 would not fit a signed int. The two shifts below it fit.
        sum += image[i] | (image[i + 1] << 8) | (image[i + 2] << 16) | (static_cast<uint32_t>(image[i + 3]) << 24);
        total += sum;
    }
    put(checked, sum);
    put(checked + 4, total);
    return image;
}

// The steady clock whose fixed waits pass at once: the receiver's settle times after opening the port and
// setting its rate are the device's, not the driver's, and the loop it is compared with has none.
class NoSettleClock : public UpgradeClock
{
public:
    // Time itself stays real, so whatever is measured with now() keeps its true length; just the
    // sleeps are cut to nothing. sleep() still lets a Boost thread be interrupted, as a waiting
    // sleep would.
    TimePoint now() override { return Clock::now(); }
    void sleep(std::chrono::milliseconds) override { boost::this_thread::interruption_point(); }
};

// The plain loop's side of the terminal: raw, blocking waits with poll.
class RawPort
{
public:
    // The rate of the driver's own connection: the simulator paces wireless replies by it.
    explicit RawPort(const std::string& path, speed_t rate = B115200)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        // Raw mode keeps the terminal from echoing, translating line ends or acting on control
        // characters, any of which would change binary frames. The present settings are read first
        // so that the fields not touched here keep their values.
        termios settings{};
        ::tcgetattr(m_fd, &settings);
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, rate);
        ::tcsetattr(m_fd, TCSANOW, &settings);
    }
    // The object owns the descriptor from construction on.
    ~RawPort() { ::close(m_fd); }
    // A copy would close the same descriptor a second time, so copying is ruled out.
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    void write(const Bytes& bytes)
    {
        // A terminal may take fewer bytes than offered, so the rest is offered again from where
        // the last write ended: of 100 bytes with 60 taken, the next call offers 40 from offset
        // 60.
        for (std::size_t at = 0; at < bytes.size();)
        {
            const ssize_t n = ::write(m_fd, bytes.data() + at, bytes.size() - at);
            if (n > 0)
                at += static_cast<std::size_t>(n);
        }
    }
    // Reads until `done` holds for what came, or two seconds pass.
    template <class Done> Bytes readUntil(Done done)
    {
        // The predicate sees all bytes since this call began, not just the newest piece, so a
        // reply may arrive in several reads. Bytes that follow the reply in the same read are
        // returned with it and are not kept for the next call, which suits an exchange of one
        // command and one reply at a time. On a timeout the partial bytes are returned; the loops
        // here ignore the result, so a lost reply costs two seconds instead of ending the run.
        Bytes got;
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (!done(got) && Clock::now() < deadline)
        {
            // The wait is cut into 100 ms pieces so that the deadline is looked at again even when
            // nothing arrives; the call can outlast it by about one piece.
            pollfd readable{m_fd, POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0)
                continue;
            uint8_t buffer[512];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

private:
    int m_fd;
};

// A GYX reply packet: sync, set, length, then that many bytes and two of checksum.
bool wholeGyxPacket(const Bytes& got)
{
    // The first test guards the access to got[3]. The 6 is four bytes of header and two of
    // checksum, so a length byte of 4 asks for 10 bytes in all.
    return got.size() >= 4 && got.size() >= static_cast<std::size_t>(got[3]) + 6;
}

// Both runs of a path must pass the same name, or the upgrade finds no partner. When the link run
// was filtered out, overLink is left out instead of dividing by zero. The byte count is that of
// one pass while the seconds add up over all passes, so MBps is right because each benchmark is
// registered with one iteration.
void report(benchmark::State& state, const std::string& path, bool upgrade, double seconds,
            std::size_t bytes = imageSize)
{
    state.counters["seconds"] = seconds;
    state.counters["MBps"] = static_cast<double>(bytes) / seconds / 1e6;
    if (!upgrade)
        linkSeconds()[path] = seconds;
    else if (linkSeconds().count(path) != 0)
        state.counters["overLink"] = seconds / linkSeconds()[path];
}

// Opening the port is inside the timed part on both sides, so overLink compares a whole session
// with a whole session.
void BM_Gyx(benchmark::State& state, bool upgrade)
{
    // The simulated device starts in its bootloader, so neither side has to bring it there first.
    testsupport::DevsimProcess simulator({"inertial", "--pty", "--bootloader", "gyx", "--in-bootloader"});
    const Bytes image = firmware();
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        if (upgrade)
        {
            vexa::InertialNode node(vexa::Connection::Serial(simulator.address(), 115200));
            GyxBootloader driver(node);
            driver.initializeDownload("filename.bin", imageSize);
            // The driver is given block numbers, while the loop below puts byte offsets into the
            // command: block 2 here is offset 2 * blockSize there.
            for (std::size_t i = 0; i * GyxBootloader::blockSize < image.size(); ++i)
            {
                const auto from = image.begin() + static_cast<std::ptrdiff_t>(i * GyxBootloader::blockSize);
                // The end is held to the image's end, so a size that is no multiple of the block
                // gives a short last block instead of a read past the buffer.
                const auto to = image.begin() +
                                static_cast<std::ptrdiff_t>(std::min(image.size(), (i + 1) * GyxBootloader::blockSize));
                driver.sendFileBlock(static_cast<uint32_t>(i), vexa::ByteStream(Bytes(from, to)));
            }
            driver.endTransfer();
        }
        else
        {
            RawPort port(vexa::SerialConnection::devicePath(simulator.address()));
            // Each command is followed by a wait for one whole reply, so there is never more than
            // one command under way.
            port.write(Gyx_InitializeDownload::buildCommand(imageSize).data());
            port.readUntil(wholeGyxPacket);
            for (std::size_t at = 0; at < image.size(); at += GyxBootloader::blockSize)
            {
                const auto to =
                    image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), at + GyxBootloader::blockSize));
                port.write(Gyx_SendFileBlock::buildCommand(static_cast<uint32_t>(at),
                                                           vexa::ByteStream(Bytes(image.begin() + at, to)))
                               .data());
                port.readUntil(wholeGyxPacket);
            }
            // An empty block at the offset just past the image closes the transfer, in the place
            // of the driver's endTransfer().
            port.write(Gyx_SendFileBlock::buildCommand(imageSize, {}).data());
            port.readUntil(wholeGyxPacket);
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, "GyxBootloader", upgrade, seconds);
}

// The driver's calls have a fixed order: prepare, announce, blocks, end, finalize. The loop spells
// out the same session, from the console key to the empty announcement.
void BM_YModem(benchmark::State& state, bool upgrade)
{
    testsupport::DevsimProcess simulator({"inertial", "--pty", "--bootloader", "console"});
    const Bytes image = firmware();
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        if (upgrade)
        {
            vexa::InertialNode node(vexa::Connection::Serial(simulator.address(), 115200));
            YModemBootloader driver(node);
            driver.prepareTransfer();
            driver.initializeDownload("filename.bin", imageSize);
            for (std::size_t i = 0; i * YModemBootloader::blockSize < image.size(); ++i)
            {
                // No clamp here: the end is always a full block further on, which holds because
                // the image is a whole number of blocks.
                const auto from = image.begin() + static_cast<std::ptrdiff_t>(i * YModemBootloader::blockSize);
                driver.sendFileBlock(static_cast<uint32_t>(i),
                                     vexa::ByteStream(Bytes(from, from + YModemBootloader::blockSize)));
            }
            driver.endTransfer();
            driver.finalizeTransfer();
        }
        else
        {
            // Both predicates look at the newest byte alone, so console text or other control
            // bytes in front of the awaited one do not disturb them.
            const auto ack = [](const Bytes& got) { return !got.empty() && got.back() == YModemBootloader::ACK; };
            const auto crcRequest = [](const Bytes& got)
            { return !got.empty() && got.back() == YModemBootloader::CRC_REQUEST; };
            RawPort port(vexa::SerialConnection::devicePath(simulator.address()));
            // The key goes to the console as a menu choice; the request for CRC mode that follows
            // shows that the receiver is ready for packet 0.
            port.write({'1'});
            port.readUntil(crcRequest);
            port.write(YModemBootloader::buildPacket(0, YModemBootloader::announcement("filename.bin", imageSize)));
            // Data may start once the receiver asks again after the announcement. An
            // acknowledgement sent ahead of that request is passed over, as it is not the last
            // byte.
            port.readUntil(crcRequest);
            for (std::size_t at = 0; at < image.size(); at += YModemBootloader::blockSize)
            {
                const auto from = image.begin() + static_cast<std::ptrdiff_t>(at);
                // Packet 0 was the announcement, so data counts from 1. The number is one byte and
                // wraps: block 254 goes out as 255 and block 255 as 0.
                port.write(YModemBootloader::buildPacket(static_cast<uint8_t>(at / YModemBootloader::blockSize + 1),
                                                         Bytes(from, from + YModemBootloader::blockSize)));
                port.readUntil(ack);
            }
            // The end of the file and the end of the session are separate steps: EOT closes the
            // file, then an announcement of zeros, again as packet 0, says that no further file
            // follows.
            port.write({YModemBootloader::EOT});
            port.readUntil(ack);
            port.write(YModemBootloader::buildPacket(0, Bytes(YModemBootloader::announcementSize, 0)));
            port.readUntil(ack);
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, "YModem", upgrade, seconds);
}

// The driver runs its complete procedure while the loop sends just the erase and write packets, so
// whatever else the driver exchanges counts towards overLink.
void BM_Receiver(benchmark::State& state, bool upgrade)
{
    testsupport::DevsimProcess simulator({"inertial", "--pty", "--comm-mode", "5"});
    const Bytes image = receiverFirmware();
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        if (upgrade)
        {
            vexa::Connection connection = vexa::Connection::Serial(simulator.address(), 115200);
            // The clock is handed over by the caller and has to live until run() returns, hence a
            // named local.
            NoSettleClock clock;
            ReceiverUpgrade(connection, clock).run(115200, image, {});
        }
        else
        {
            // The flash loader's part of the exchange: erase and write each packet, each waiting for its reply.
            RawPort port(vexa::SerialConnection::devicePath(simulator.address()));
            // A reply is judged by its length alone; its content is not looked at, so a refusal of
            // that length would pass for an answer.
            const auto reply = [](const Bytes& got) { return got.size() >= 13; };
            const auto le32 = [](uint32_t value)
            {
                return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
            };
            // The whole image is erased in the first pass and written in the second, in steps of
            // 512 bytes: 512 packets each, 1024 exchanges in all.
            for (const uint8_t id : {uint8_t(0x0B), uint8_t(0x0C)})
                for (std::size_t at = 0; at < image.size(); at += 512)
                {
                    // The address precedes everything else in both kinds of packet. For at = 512
                    // it is 584, sent as 48 02 00 00.
                    Bytes payload = le32(static_cast<uint32_t>(72 + at));
                    if (id == 0x0C)
                    {
                        // An erase packet ends after the address; a write packet adds the length
                        // and the data. The limit matters once the image is no multiple of 512.
                        const std::size_t length = std::min<std::size_t>(512, image.size() - at);
                        const Bytes size = le32(static_cast<uint32_t>(length));
                        payload.insert(payload.end(), size.begin(), size.end());
                        payload.insert(payload.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                                       image.begin() + static_cast<std::ptrdiff_t>(at + length));
                    }
                    port.write(buildReceiverFrame(0x09, id, payload));
                    port.readUntil(reply);
                }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, "Receiver", upgrade, seconds);
}

// A wireless reply in the first framing: start, flags, type, address, length, payload, two signal
// strengths and the checksum.
bool wholeWirelessFrame(const Bytes& got)
{
    // The length is the sixth byte, so six must be there before it is read. The 10 is those six,
    // two signal strengths and two of checksum: a payload of 3 makes a frame of 13.
    return got.size() >= 6 && got.size() >= static_cast<std::size_t>(got[5]) + 10;
}

// 262144 bytes make 2978 full pages and a last one of 80 bytes, 2979 in all, which fits the 16-bit
// page index.
constexpr std::size_t armedPageBytes = 88;
// Must be the node number in the simulator's arguments in BM_Armed, or nothing answers the node's
// commands.
constexpr uint16_t benchNode = 100;
// What a base station answering at once on a terminal needs; a lost reply would show as a stall.
constexpr uint64_t commandTimeoutMs = 1000;

// The index must be below the page count, since the remaining length is an unsigned subtraction.
// Page 2978 starts at 262064 and gets the 80 bytes left.
Bytes pageOf(const Bytes& image, std::size_t index)
{
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(index * armedPageBytes);
    return Bytes(from, from + static_cast<std::ptrdiff_t>(std::min(armedPageBytes, image.size() - index * armedPageBytes)));
}

// The armed commands of the base station itself (BaseStationArmed) or of a node behind it (NodeBinary):
// arm, the image in 88-byte pages, finalize. The upgrade sends them as the upgraders do, each through the
// device library's reply matching; the loop writes the same frames and reads each reply whole.
void BM_Armed(benchmark::State& state, bool upgrade, bool node)
{
    testsupport::DevsimProcess simulator(node ? std::vector<std::string>{"basestation", "--pty", "--node", "100"}
                                              : std::vector<std::string>{"basestation", "--pty"});
    const Bytes image = firmware();
    // Rounded up, so that the short last page is counted.
    const std::size_t pages = (image.size() + armedPageBytes - 1) / armedPageBytes;
    // Both sides take their page frames from here, which keeps the bytes on the line the same and
    // leaves the handling of them as the difference.
    const auto pageCommand = [&](std::size_t i)
    {
        return node ? vexa::WritePage_v2::buildCommand(benchNode, static_cast<uint16_t>(i), pageOf(image, i), 0)
                    : vexa::BaseStation_WritePage::buildCommand(static_cast<uint16_t>(i), pageOf(image, i));
    };
    double seconds = 0;
    for (auto _ : state)
    {
        // Set in each branch after its preparations, so that connecting, the ping and the draining
        // of stray bytes are not timed.
        Clock::time_point start;
        if (upgrade)
        {
            // The same rate as the RawPort below; with different rates the simulator would pace
            // the replies differently and the ratio would mean little.
            vexa::BaseStation baseStation(vexa::Connection::Serial(simulator.address(), 921600));
            baseStation.timeout(commandTimeoutMs);
            baseStation.ping();
            // The response object describes the answer to expect and so is built before its
            // command is sent. A missing answer marks the benchmark as failed, but the lambda
            // returns and the remaining commands are still sent.
            const auto send = [&](vexa::WirelessResponsePattern& response, const vexa::ByteStream& command)
            {
                if (!baseStation.doCommand(response, command, commandTimeoutMs))
                    state.SkipWithError("a command was not answered");
            };
            start = Clock::now();
            if (node)
            {
                vexa::ArmUpgrade_v2::Response arm({}, benchNode);
                send(arm, vexa::ArmUpgrade::buildCommand(benchNode));
            }
            else
            {
                vexa::BaseStation_ArmUpgrade::Response arm({});
                send(arm, vexa::BaseStation_ArmUpgrade::buildCommand());
            }
            for (std::size_t i = 0; i < pages; ++i)
            {
                const Bytes page = pageOf(image, i);
                if (node)
                {
                    // The expected reply is tied to this page's index and length, so the last page
                    // needs its 80 and not the usual 88.
                    vexa::WritePage_v2::Response written({}, benchNode, static_cast<uint16_t>(i), 0,
                                                         static_cast<uint16_t>(page.size()));
                    send(written, pageCommand(i));
                }
                else
                {
                    // The base station's reply is matched by the padded length, not by the bytes
                    // that pageOf returned.
                    vexa::BaseStation_WritePage::Response written({}, static_cast<uint16_t>(i),
                                                                  vexa::BaseStation_WritePage::paddedLength(page.size()));
                    send(written, pageCommand(i));
                }
            }
            if (node)
            {
                vexa::FinalizeUpgrade::Response finalize({}, benchNode);
                send(finalize, vexa::FinalizeUpgrade::buildCommand(benchNode));
            }
            else
            {
                vexa::BaseStation_FinalizeUpgrade::Response finalize({});
                send(finalize, vexa::BaseStation_FinalizeUpgrade::buildCommand());
            }
        }
        else
        {
            RawPort port(vexa::SerialConnection::devicePath(simulator.address()), B921600);
            // What the simulator says by itself after a client comes (a node's announcement) is not a reply.
            port.readUntil([](const Bytes&) { return false; });
            start = Clock::now();
            port.write((node ? vexa::ArmUpgrade::buildCommand(benchNode) : vexa::BaseStation_ArmUpgrade::buildCommand()).data());
            port.readUntil(wholeWirelessFrame);
            for (std::size_t i = 0; i < pages; ++i)
            {
                port.write(pageCommand(i).data());
                port.readUntil(wholeWirelessFrame);
            }
            port.write((node ? vexa::FinalizeUpgrade::buildCommand(benchNode)
                             : vexa::BaseStation_FinalizeUpgrade::buildCommand())
                           .data());
            port.readUntil(wholeWirelessFrame);
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, node ? "NodeBinary" : "BaseStationArmed", upgrade, seconds);
}

// 128 KB of code (all a 128 KB part holds below its bootloader), EEPROM and configuration, as HEX text.
constexpr uint16_t hexMicrocontroller = 34;
// 131072 - 256 - 4 = 130812 bytes, less than firmware() yields, so its beginning can serve as the
// code.
constexpr std::size_t hexCodeBytes = 0x20000 - 256 - 4;

std::string hexFirmware()
{
    // The code starts at address 0; the 16 bytes at 0xF00000 and the 14 at 0x300000 are the EEPROM
    // and configuration parts.
    const Bytes code = firmware();
    return testsupport::srecHex({{0, testsupport::SrecBytes(code.begin(), code.begin() + hexCodeBytes)},
                                 {0xF00000, testsupport::SrecBytes(16, 1)},
                                 {0x300000, testsupport::SrecBytes(14, 2)}});
}

// The base station restarted (its application answering first), so that a 0xC1 finds the bootloader.
void restartBaseStation(const std::string& port)
{
    // A local object, gone when the function returns, so the caller then opens the port for
    // itself.
    vexa::BaseStation baseStation(vexa::Connection::Serial(port, 921600));
    // A short timeout makes for quick retries while the application is still starting.
    baseStation.timeout(100);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The restart command is sent even when no ping was answered in ten seconds; a failure then
    // shows later, at the bootloader.
    while (!baseStation.ping() && Clock::now() < deadline)
    {
    }
    baseStation.cyclePower(false);
}

// For replies of a known length; the content is not compared.
bool whole(const Bytes& got, std::size_t count)
{
    return got.size() >= count;
}

void BM_BaseStationHex(benchmark::State& state, bool upgrade)
{
    // The EEPROM value given to the simulator and the one given to the upgrader come from the same
    // constant, so both agree on the microcontroller.
    testsupport::DevsimProcess simulator({"basestation", "--pty", "--model", "kivoBase_104_usb", "--eeprom",
                                          "120=" + std::to_string(hexMicrocontroller), "--restart-ms", "0"});
    const std::string text = hexFirmware();
    Quennix::BaseStationUpgraderHex upgrader;
    upgrader.setMicrocontroller(hexMicrocontroller);
    upgrader.parse(text);
    // Parsed from the same text as the upgrader's image, so the loop erases and writes blocks
    // taken from the same firmware. Parsing is done ahead of the timed part on both sides.
    const Quennix::HexImage image(text, Quennix::MicrocontrollerLayout::forCode(hexMicrocontroller));
    const uint32_t blockBytes = image.layout().blockBytes();
    double seconds = 0;
    for (auto _ : state)
    {
        // Needed in every pass, since the 0xC1 must reach a freshly restarted base station.
        restartBaseStation(simulator.address());
        Clock::time_point start;
        if (upgrade)
        {
            vexa::Connection bootloader = vexa::Connection::Serial(simulator.address(), 115200);
            // The bootloader's answers are bare bytes and not the library's packets, so raw mode
            // has to be on before the first byte goes out.
            bootloader.rawByteMode(true);
            bootloader.write(Bytes{0xC1});
            bootloader.getRawBytesWithPattern({'K'}, 2000);
            // The clock starts after the handshake, as in the loop, so just the flash work is
            // compared.
            start = Clock::now();
            if (!upgrader.writeFlash(bootloader))
                state.SkipWithError("the bootloader refused the image");
        }
        else
        {
            RawPort port(vexa::SerialConnection::devicePath(simulator.address()));
            port.write({0xC1});
            // All four bytes of the greeting must be consumed here; one left over would count as
            // the acknowledgement of the first erase.
            port.readUntil([](const Bytes& got) { return whole(got, 4); });
            start = Clock::now();
            const auto acknowledged = [](const Bytes& got) { return whole(got, 1); };
            // A block is erased before its rows are written, and blocks the image does not use are
            // skipped. Rows are 64 bytes, so a block of 1024 bytes would take one erase and 16
            // rows.
            for (const uint32_t block : image.usedBlocks())
            {
                port.write(vexa::BaseStation_BootloaderFrame::erase(block * blockBytes));
                port.readUntil(acknowledged);
                for (uint32_t row = block * blockBytes; row < (block + 1) * blockBytes; row += 64)
                {
                    // The row's address is also its offset in the flash image, so the image has to
                    // reach to the end of the last used block.
                    port.write(vexa::BaseStation_BootloaderFrame::row(row, image.flash().data() + row));
                    port.readUntil(acknowledged);
                }
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    // The rate counts the code alone; EEPROM and configuration bytes are not part of it.
    report(state, "BaseStationHex", upgrade, seconds, hexCodeBytes);
}

} // namespace

// Each loop runs before its driver, so that the driver's counter can compare.
BENCHMARK_CAPTURE(BM_Gyx, link, false)
    ->Name("FirmwareUpgrade/GyxBootloader/link")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// Filtering for this name alone still runs the driver, but without overLink.
BENCHMARK_CAPTURE(BM_Gyx, upgrade, true)
    ->Name("FirmwareUpgrade/GyxBootloader/upgrade")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_YModem, link, false)->Name("FirmwareUpgrade/YModem/link")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_YModem, upgrade, true)
    ->Name("FirmwareUpgrade/YModem/upgrade")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Receiver, link, false)
    ->Name("FirmwareUpgrade/Receiver/link")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Receiver, upgrade, true)
    ->Name("FirmwareUpgrade/Receiver/upgrade")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BaseStationHex, link, false)
    ->Name("FirmwareUpgrade/BaseStationHex/link")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BaseStationHex, upgrade, true)
    ->Name("FirmwareUpgrade/BaseStationHex/upgrade")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// The two flags are upgrade and node, in that order: false, false is the plain loop to the base
// station itself.
BENCHMARK_CAPTURE(BM_Armed, link, false, false)
    ->Name("FirmwareUpgrade/BaseStationArmed/link")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Armed, upgrade, true, false)
    ->Name("FirmwareUpgrade/BaseStationArmed/upgrade")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// With the second flag set the same function goes to the node behind the base station and reports
// as NodeBinary, so its times stay apart from those of BaseStationArmed.
BENCHMARK_CAPTURE(BM_Armed, link, false, true)
    ->Name("FirmwareUpgrade/NodeBinary/link")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Armed, upgrade, true, true)
    ->Name("FirmwareUpgrade/NodeBinary/upgrade")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
