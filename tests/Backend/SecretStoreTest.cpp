/*
 * Runs the secret store against both places it can keep secrets: private files when there is no
 * session bus, and the desktop's secret service when there is one. The fixture takes the bus out
 * of the environment, so its tests work on files in a temporary folder. The last test starts its
 * own bus, reads the bus address from its output, and only then starts a keyring daemon on it, so
 * the user's real keyring is not involved. Both halves also search the recorded log for the
 * secrets' text.
 */
#include "Backend/SecretStore.h"

#include "support/Eventually.h"
#include "support/LogRecorder.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace stdfs = std::filesystem;
using Quennix::SecretStore;

namespace
{

std::string readAll(const stdfs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder that does not exist gives an empty list, because directory_iterator would throw; the
// keyring test relies on this when the store has written no files.
std::vector<std::string> namesIn(const stdfs::path& folder)
{
    std::vector<std::string> names;
    if (stdfs::exists(folder))
        for (const auto& entry : stdfs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    return names;
}

// No session bus: the store must keep its secrets in files.
class SecretFileTest : public ::testing::Test
{
protected:
    // Both variables matter, since D-Bus libraries fall back to a socket named "bus" in the
    // runtime folder when no address is given.
    testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    testsupport::ScopedEnv noRuntime{"XDG_RUNTIME_DIR", nullptr};
    // Must stay above the folder member, whose initialiser reads its path.
    testsupport::TempFolder home{"secrets"};
    stdfs::path folder = home.path / "program";
    testsupport::LogRecorder log;
};

TEST_F(SecretFileTest, KeepsEachSecretInAFileOnlyTheUserMayRead)
{
    SecretStore store(folder);
    EXPECT_FALSE(store.usesSecretService());
    // A key without a secret gives nullopt, which is distinct from the stored empty secret checked
    // below.
    EXPECT_EQ(store.load("session"), std::nullopt);

    store.store("session", "first token");
    // The explicit length 13 keeps the text whole: 6 letters, a zero byte, 5 letters and a
    // newline. Without it the string would end at the zero byte.
    store.store("session", std::string("second\0token\n", 13));
    store.store("other", "");
    EXPECT_EQ(store.load("session"), std::string("second\0token\n", 13));
    EXPECT_EQ(store.load("other"), "");
    // The temporary files are gone; the folder is the user's alone.
    EXPECT_EQ(namesIn(folder).size(), 2u);
    EXPECT_EQ(stdfs::status(folder / "session.secret").permissions(),
              stdfs::perms::owner_read | stdfs::perms::owner_write);
    // Looks at the group and others bits alone; the owner's bits are not fixed here.
    EXPECT_EQ(stdfs::status(folder).permissions() & (stdfs::perms::group_all | stdfs::perms::others_all),
              stdfs::perms::none);

    // A second store on the same folder, as the program after a restart, finds it.
    EXPECT_EQ(SecretStore(folder).load("session"), std::string("second\0token\n", 13));

    // Erasing again, or erasing a key that was never stored, must pass without an exception.
    store.erase("session");
    store.erase("session");
    store.erase("never-stored");
    EXPECT_EQ(store.load("session"), std::nullopt);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"other.secret"});
    for (const auto& text : log.texts())
        EXPECT_EQ(text.find("token"), std::string::npos) << text;
}

TEST_F(SecretFileTest, RefusesAFileOthersMayReachOrThatIsNoFile)
{
    SecretStore store(folder);
    store.store("session", "token");
    const stdfs::path file = folder / "session.secret";
    struct Case
    {
        const char* what;
        // Each mode adds one permission bit to the private 0600, so a failure points to the bit
        // that was overlooked.
        mode_t mode;
    };
    for (const Case& each : {Case{"group may read", 0640}, Case{"others may read", 0604}, Case{"group may write", 0620},
                             Case{"others may write", 0602}})
    {
        SCOPED_TRACE(each.what);
        ASSERT_EQ(::chmod(file.c_str(), each.mode), 0);
        EXPECT_EQ(store.load("session"), std::nullopt);
        EXPECT_NE(log.texts().back().find("refused"), std::string::npos);
    }
    // The same file is readable again under 0600, so a refusal must not delete or alter it.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(store.load("session"), "token");

    // A link planted in the key's place is not followed, even to a private file.
    stdfs::remove(file);
    std::ofstream(home.path / "elsewhere") << "planted";
    // The target is made private so that the link itself is the reason for the refusal, not the
    // target's permissions.
    stdfs::permissions(home.path / "elsewhere", stdfs::perms::owner_read | stdfs::perms::owner_write);
    stdfs::create_symlink(home.path / "elsewhere", file);
    EXPECT_EQ(store.load("session"), std::nullopt);
    // Storing replaces the link, not the file it points to.
    store.store("session", "fresh");
    EXPECT_EQ(readAll(home.path / "elsewhere"), "planted");
    EXPECT_EQ(store.load("session"), "fresh");
}

TEST_F(SecretFileTest, TakesOnlyPlainKeys)
{
    SecretStore store(folder);
    // A key becomes part of a file name, so path separators, a leading dot and blanks are refused
    // by all three operations.
    for (const char* key : {"", ".hidden", "../escape", "a/b", "with space", "tab\t"})
    {
        SCOPED_TRACE(key);
        EXPECT_THROW(store.store(key, "x"), std::invalid_argument);
        EXPECT_THROW((void)store.load(key), std::invalid_argument);
        EXPECT_THROW(store.erase(key), std::invalid_argument);
    }
    EXPECT_NO_THROW(store.store("cloud-session_https.example.com", "x"));
    // "../escape" would have named this file, one level above the store's folder.
    EXPECT_FALSE(stdfs::exists(home.path / "escape.secret"));
}

// A child process with its output read through a pipe; ended with SIGTERM when the object goes.
class Child
{
public:
    // Starts the program with its input and output on pipes. The input is written in full and then
    // closed, before output is read, so it has to be short enough to fit the pipe.
    Child(std::vector<std::string> argv, const std::string& input)
    {
        int in[2];
        int out[2];
        // The close-on-exec flag drops the child's spare pipe ends when the program starts; a
        // leftover write end would keep its input from ever reaching end of file. The dup2 copies
        // do not carry the flag and stay open.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // The pointers refer to the strings in argv, which outlive the exec call, and execvp needs
        // the closing null pointer.
        std::vector<char*> args;
        for (auto& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        pid_ = ::fork();
        // If the program cannot be started, the child leaves through _exit, without running the
        // test program's exit handlers. The parent then reads end of file and firstLine gives "".
        if (pid_ == 0)
        {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0)
            throw std::runtime_error("write failed");
        ::close(in[1]);
        out_ = out[0];
    }
    // A copy would signal the same process and close the same descriptor twice.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Waits for the process after the signal, so it is gone before earlier locals, such as the
    // temporary folder, are destroyed.
    ~Child()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        ::close(out_);
    }
    // The first line of output, within the limit.
    std::string firstLine(std::chrono::milliseconds limit)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline)
        {
            // Waits at most 100 ms at a time so the deadline is looked at again even when no
            // output comes.
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            // End of file and read errors end the loop like a newline does, so the result may be
            // empty or a partial line.
            if (::read(out_, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// A private session bus with the keyring daemon, its login keyring made and unlocked at start.
TEST(SecretServiceTest, KeepsSecretsInTheUnlockedKeyringAndNoFile)
{
    // Declared before the daemons, so it is destroyed after both have ended.
    testsupport::TempFolder home{"keyring"};
    const stdfs::path runtime = home.path / "run";
    stdfs::create_directories(runtime);
    stdfs::permissions(runtime, stdfs::perms::owner_all);
    // No service folders: only the daemon started here may own the secret service's name.
    const stdfs::path config = home.path / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << (runtime / "bus").string()
                          << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    // Without forking, the process started here is the bus itself, so the destructor stops the
    // right one. The address goes to descriptor 1, which is the pipe.
    Child bus({"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config.string()}, "");
    const std::string address = bus.firstLine(std::chrono::seconds(20));
    ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";

    // Set before the keyring starts, because the child inherits the environment at that moment.
    testsupport::ScopedEnv busAddress{"DBUS_SESSION_BUS_ADDRESS", address.c_str()};
    testsupport::ScopedEnv runtimeFolder{"XDG_RUNTIME_DIR", runtime.c_str()};
    testsupport::ScopedEnv dataFolder{"XDG_DATA_HOME", (home.path / "data").c_str()};
    testsupport::ScopedEnv homeFolder{"HOME", home.path.c_str()};
    Child keyring({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, "keyring password");

    const stdfs::path folder = home.path / "program";
    // The daemon takes the service's name some time after it starts, so a new store is made for
    // each try until one finds it.
    ASSERT_TRUE(testsupport::eventually([&] { return SecretStore(folder).usesSecretService(); }))
        << "the keyring daemon did not offer the secret service";
    // Created after the waiting, so the failed tries are not recorded.
    testsupport::LogRecorder log;
    SecretStore store(folder);
    store.store("session", "first token");
    store.store("session", "second token");
    EXPECT_EQ(store.load("session"), "second token");
    // A second store finds the secret too, so it cannot have come from the first object's memory.
    EXPECT_EQ(SecretStore(folder).load("session"), "second token");
    EXPECT_EQ(store.load("absent"), std::nullopt);
    EXPECT_TRUE(namesIn(folder).empty());
    // The keyring's file keeps it encrypted.
    for (const auto& name : namesIn(home.path / "data" / "keyrings"))
        EXPECT_EQ(readAll(home.path / "data" / "keyrings" / name).find("second token"), std::string::npos) << name;

    store.erase("session");
    store.erase("session");
    EXPECT_EQ(store.load("session"), std::nullopt);
    for (const auto& text : log.texts())
        EXPECT_EQ(text.find("token"), std::string::npos) << text;
}

} // namespace
