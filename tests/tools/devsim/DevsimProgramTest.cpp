// The simulator program as a client sees it: over TCP on 127.0.0.1 and over a pseudo-terminal.
#include "support/DevsimProcess.h"
#include "support/Eventually.h"
#include "support/TempFolder.h"
#include "tools/devsim/GyxFraming.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>

using namespace devsim;
using testsupport::DevsimProcess;

namespace
{

// Written out as bytes and not built with encodeGyx, so the ping does not depend on the encoder.
// It is 8 bytes long, the count that some of the writes below compare with.
const Bytes pingCommand{0x75, 0x65, 0x01, 0x02, 0x02, 0x01, 0xE0, 0xC6};

// Returns a connected descriptor that the caller must close, or -1. The socket is closed here when
// connecting fails, so nothing is left open in that case.
int connectTo(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// The caller owns the descriptor and must close it; a negative value means that the path could not
// be opened.
int openTerminal(const std::string& path)
{
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process,
    // which could then receive signals from it.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0)
    {
        termios mode{};
        tcgetattr(fd, &mode);
        // Packets are binary. Outside raw mode the terminal would hold input back until a newline,
        // echo it, translate line ends and take some byte values as control characters.
        cfmakeraw(&mode);
        tcsetattr(fd, TCSANOW, &mode);
    }
    return fd;
}

// Reads until a packet of the wanted descriptor set arrives or the time is up; counts the reads.
std::optional<GyxPacket> awaitPacket(int fd, std::uint8_t set, int* reads = nullptr,
                                     std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    // Lives for one call and keeps partial packets between reads. Bytes read after the wanted
    // packet are lost on return, so a caller that expects two packets in quick succession cannot
    // count on a second call to find the other.
    GyxDeframer deframer;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        pollfd p{fd, POLLIN, 0};
        // Waits in steps of 50 ms so that the time limit is looked at regularly even when nothing
        // arrives. The limit can be overrun by about one step.
        if (poll(&p, 1, 50) <= 0)
            continue;
        std::uint8_t buffer[512];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // End of stream or a read error gives up at once, without waiting for the rest of the
        // time.
        if (got <= 0)
            return std::nullopt;
        if (reads)
            ++*reads;
        deframer.feed(buffer, static_cast<std::size_t>(got));
        // One read can complete several packets, so all of them are taken out before reading
        // again. Packets of other descriptor sets are dropped.
        while (auto packet = deframer.next())
            if (packet->descriptorSet == set)
                return packet;
    }
    return std::nullopt;
}

// A failed ASSERT in here leaves only this function; the calling test goes on.
void expectPingAck(int fd)
{
    ASSERT_EQ(write(fd, pingCommand.data(), pingCommand.size()), static_cast<ssize_t>(pingCommand.size()));
    const auto reply = awaitPacket(fd, 0x01);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->fields.size(), 1u);
    EXPECT_EQ(reply->fields[0].descriptor, 0xF1);
    // The first byte repeats the command that is answered, 0x01, and the second is the result,
    // with 0 for accepted.
    EXPECT_EQ(reply->fields[0].data, (Bytes{0x01, 0x00}));
}

} // namespace

TEST(DevsimProgram, AnswersPingOverTcpAndAgainAfterReconnect)
{
    DevsimProcess sim({"inertial", "--tcp", "0"});
    // The second round uses the same process and port, so the simulator has to go back to
    // accepting once a client has left.
    for (int round = 0; round < 2; ++round)
    {
        const int fd = connectTo(sim.port());
        ASSERT_GE(fd, 0);
        expectPingAck(fd);
        close(fd);
    }
}

TEST(DevsimProgram, AnswersPingOverPseudoTerminal)
{
    DevsimProcess sim({"inertial", "--pty"});
    // rfind with start position 0 can only match at the beginning, so this checks the prefix.
    EXPECT_EQ(sim.address().rfind("/dev/pts/", 0), 0u) << sim.address();
    const int fd = openTerminal(sim.address());
    ASSERT_GE(fd, 0);
    expectPingAck(fd);
    close(fd);
}

// The rate a client sets on its end of the terminal, as a host's serial port does.
void setTerminalRate(int fd, speed_t rate)
{
    // Starts from the current attributes, so that raw mode from openTerminal stays in force and
    // only the rate changes.
    termios mode{};
    ASSERT_EQ(tcgetattr(fd, &mode), 0);
    cfsetispeed(&mode, rate);
    cfsetospeed(&mode, rate);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &mode), 0);
}

// The lines of a simulator's command log as (milliseconds, the rest of the line).
std::vector<std::pair<long, std::string>> logLines(const std::string& path)
{
    std::vector<std::pair<long, std::string>> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
    {
        // Splits at the first space only: "1250 rate 230400" becomes 1250 and "rate 230400". A
        // line without a space is skipped, which can happen when the log is read while a line is
        // being written.
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            lines.emplace_back(std::stol(line.substr(0, space)), line.substr(space + 1));
    }
    return lines;
}

TEST(DevsimProgram, APseudoTerminalTakesANewBaudRateAWhileAfterTheAcknowledgement)
{
    testsupport::TempFolder folder;
    const std::string log = (folder.path / "commands.log").string();
    DevsimProcess sim({"inertial", "--pty", "--log", log});
    const int fd = openTerminal(sim.address());
    ASSERT_GE(fd, 0);
    // Until a rate is commanded the device takes the line at whatever rate the client opened it.
    setTerminalRate(fd, B9600);
    expectPingAck(fd);

    // Port 1 (the client's) to 230,400: acknowledged at the old rate.
    const Bytes change = encodeGyx(GyxPacket{0x01, {GyxField{0x09, Bytes{0x01, 0x01, 0x00, 0x03, 0x84, 0x00}}}});
    // The last four data bytes, 00 03 84 00, are the rate with the high byte first: 0x38400 is
    // 230400.
    ASSERT_EQ(write(fd, change.data(), change.size()), static_cast<ssize_t>(change.size()));
    const auto ack = awaitPacket(fd, 0x01);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->fields.at(0).data, (Bytes{0x09, 0x00}));

    // The port switches 250 ms after the command, not before.
    std::vector<std::pair<long, std::string>> lines;
    // Reads the whole log again on each try and leaves the last version in lines, which the checks
    // below use.
    ASSERT_TRUE(testsupport::eventually(
        [&]
        {
            lines = logLines(log);
            return !lines.empty() && lines.back().second == "rate 230400";
        }));
    // The ping, the rate command and the switch make at least three lines. This must hold before
    // the second to last is indexed.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2].second.substr(0, 14), "75 65 01 08 08");
    // Both times come from the simulator's own log, so a delay in this process cannot distort the
    // difference.
    EXPECT_GE(lines.back().first - lines[lines.size() - 2].first, 250);

    // A client still at the old rate is not understood: its ping is dropped, unanswered.
    ASSERT_EQ(write(fd, pingCommand.data(), pingCommand.size()), static_cast<ssize_t>(pingCommand.size()));
    const auto droppedBytes = [&]
    {
        std::size_t count = 0;
        // The 8 bytes may be dropped in more than one piece, such as 3 and then 5, so the counts
        // are added up. "dropped " is 8 characters long, so the number starts at position 8, and
        // stoul stops at the space after it.
        for (const auto& [ms, text] : logLines(log))
            if (text.starts_with("dropped ") && text.ends_with(" bytes at 9600"))
                count += std::stoul(text.substr(8));
        return count;
    };
    EXPECT_TRUE(testsupport::eventually([&] { return droppedBytes() == pingCommand.size(); }));
    // Checked once the log shows the ping as dropped, so a short wait is enough to see that no
    // answer follows.
    EXPECT_FALSE(awaitPacket(fd, 0x01, nullptr, std::chrono::milliseconds(100)));

    // At the new rate it is.
    setTerminalRate(fd, B230400);
    expectPingAck(fd);
    close(fd);
}

TEST(DevsimProgram, SplitWritesAndNoiseStillCarryTheReply)
{
    // The --nack value names set 0x01 and command 0x01 with the code 3, which is why the ping is
    // answered with 0x01 and 0x03 below.
    DevsimProcess sim({"inertial", "--tcp", "0", "--split-writes", "7", "--noise", "--nack", "0x0101:3"});
    const int fd = connectTo(sim.port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, pingCommand.data(), pingCommand.size()), 8);
    int reads = 0;
    // The noise holds a bad-checksum ACK; the only framed reply must be the NACK.
    const auto reply = awaitPacket(fd, 0x01, &reads);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->fields.at(0).data, (Bytes{0x01, 0x03}));
    // More than one read shows that the output arrived in pieces, so the deframer had to carry its
    // state from one read to the next.
    EXPECT_GT(reads, 1);
    close(fd);
}

TEST(DevsimProgram, SilentAndDelayedReplies)
{
    {
        // The blocks give each simulator its own lifetime: the silent one is gone before the
        // delayed one starts.
        DevsimProcess sim({"inertial", "--tcp", "0", "--silent"});
        const int fd = connectTo(sim.port());
        ASSERT_EQ(write(fd, pingCommand.data(), pingCommand.size()), 8);
        EXPECT_FALSE(awaitPacket(fd, 0x01, nullptr, std::chrono::milliseconds(300)));
        close(fd);
    }
    {
        DevsimProcess sim({"inertial", "--tcp", "0", "--reply-delay", "400"});
        const int fd = connectTo(sim.port());
        // Before the write: the simulator may take the ping before write() returns here.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(write(fd, pingCommand.data(), pingCommand.size()), 8);
        EXPECT_TRUE(awaitPacket(fd, 0x01));
        // Only the lower bound is checked here. The upper one is the five seconds that awaitPacket
        // waits by default.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
        close(fd);
    }
}

TEST(DevsimProgram, RunsUntilASignalAndEndsAtEndOfInputOnlyWhenAsked)
{
    for (const int signal : {SIGTERM, SIGINT})
    {
        // As a script starts it: its input at end from the start.
        DevsimProcess background({"inertial", "--tcp", "0"}, DevsimProcess::EndOfInput::ignored);
        background.closeStdin();
        const int fd = connectTo(background.port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, pingCommand.data(), pingCommand.size()), 8);
        EXPECT_TRUE(awaitPacket(fd, 0x01)) << "the simulator stopped serving at end of input";
        close(fd);
        // With a limit of 0 this only asks for the state; -1 means that the process is still
        // running.
        EXPECT_EQ(background.waitExit(std::chrono::milliseconds(0)), -1);
        const int status = background.terminate(signal);
        // A normal exit with status 0 shows that the program handled the signal and shut down by
        // itself. Being killed by the signal would fail this check.
        ASSERT_TRUE(WIFEXITED(status)) << signal;
        EXPECT_EQ(WEXITSTATUS(status), 0) << signal;
    }

    // Without EndOfInput::ignored the same closing of the input ends the program, the opposite of
    // the case above.
    DevsimProcess orphaned({"inertial", "--pty"});
    orphaned.closeStdin();
    const int closed = orphaned.waitExit(std::chrono::seconds(10));
    ASSERT_NE(closed, -1);
    EXPECT_TRUE(WIFEXITED(closed));
}

// A re-enumerating link goes when the device restarts (leaving its bootloader), before the acknowledgement
// leaves for the old terminal, and comes back behind the same name on a new terminal; without the option,
// or when the device only enters its bootloader, it stays.
TEST(DevsimProgram, ARestartTakesAReenumeratingLinkAwayForItsTime)
{
    // The two commands belong to different descriptor sets, 0x01 and 0x7E, and each is
    // acknowledged in its own set. The loop below therefore waits for the set of the command it
    // sent.
    const GyxPacket enter{0x01, {GyxField{0x7D, {0xFF, 0xFF, 0xFF, 0xFF}}}};
    const GyxPacket run{0x7E, {GyxField{0x04, {0xFF, 0xFF, 0xFF, 0xFC}}}};
    for (const bool reenumerates : {true, false})
    {
        SCOPED_TRACE(reenumerates);
        testsupport::TempFolder folder;
        const std::string link = (folder.path / "device").string();
        std::vector<std::string> args{"inertial", "--pty-link", link, "--bootloader", "gyx", "--restart-delay", "100"};
        if (reenumerates)
            args.insert(args.end(), {"--reenumerate", "1000"});
        DevsimProcess sim(args);
        EXPECT_EQ(sim.address(), link);
        // Remembered before the restart, because the comparison at the end needs the old target
        // and the link may be gone by then.
        const std::string terminal = std::filesystem::read_symlink(link).string();
        int fd = openTerminal(link);
        ASSERT_GE(fd, 0);
        expectPingAck(fd);

        // The order matters: the device first enters its bootloader, which leaves the link in
        // place, and then leaves it, which is the restart that takes the link away.
        for (const GyxPacket& command : {enter, run})
        {
            const Bytes bytes = encodeGyx(command);
            ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            const std::optional<GyxPacket> ack = awaitPacket(fd, command.descriptorSet);
            ASSERT_TRUE(ack);
            EXPECT_EQ(ack->fields.at(0).data.at(1), 0); // accepted
        }
        close(fd);
        if (reenumerates)
        {
            // Checked right after the acknowledgement without waiting, so it holds only if the
            // link was removed before the acknowledgement went out.
            EXPECT_FALSE(std::filesystem::is_symlink(link));
            const int stale = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            EXPECT_LT(stale, 0);
            if (stale >= 0)
                close(stale);
            // The link is to return after 1000 ms; the limit of 30 seconds leaves room for a slow
            // machine.
            ASSERT_TRUE(testsupport::eventually([&] { return std::filesystem::is_symlink(link); },
                                                std::chrono::seconds(30)));
            EXPECT_NE(std::filesystem::read_symlink(link).string(), terminal);
        }
        else
            EXPECT_EQ(std::filesystem::read_symlink(link).string(), terminal);
        // Opened by the link's name in both cases, as a client would that knows nothing of the
        // terminal behind it.
        fd = openTerminal(link);
        ASSERT_GE(fd, 0);
        // Back in the application after its restart delay.
        EXPECT_TRUE(testsupport::eventually(
            [&]
            {
                if (write(fd, pingCommand.data(), pingCommand.size()) != static_cast<ssize_t>(pingCommand.size()))
                    return false;
                return awaitPacket(fd, 0x01, nullptr, std::chrono::milliseconds(200)).has_value();
            },
            std::chrono::seconds(30)));
        close(fd);
    }
}

TEST(DevsimProgram, RefusesABadCommandLine)
{
    // Among the rows are an unknown device, a port above 65535, an unknown option, --reenumerate
    // without a link and a time of 0. Each must end with exit status 2.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"inertial"}, {"toaster", "--tcp", "0"}, {"inertial", "--tcp", "70000"}, {"inertial", "--pty", "--x"},
             {"inertial", "--pty", "--reenumerate", "100"}, {"inertial", "--pty-link", "/tmp/x", "--reenumerate", "0"}})
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            std::vector<std::string> argv{testsupport::devsimProgram()};
            argv.insert(argv.end(), args.begin(), args.end());
            // The pointers refer to the strings in argv, so argv must not change once they are
            // taken. execv needs the null pointer at the end.
            std::vector<char*> cargs;
            for (auto& a : argv)
                cargs.push_back(a.data());
            cargs.push_back(nullptr);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDERR_FILENO);
            execv(cargs[0], cargs.data());
            // Reached only when execv fails. _exit leaves without running the exit handlers copied
            // from the test process, and 127 cannot be mistaken for the expected 2.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2) << args[0];
    }
}
