/*
 * Exercises the backend's general helpers, from rate and time arithmetic, text encoding and thread
 * names to program folders, an external update program, error boxes and ending the process. Pure
 * functions are checked against tables of inputs and results. Those that touch the system work in
 * a temporary folder, with shell scripts as the programs they start and environment variables set
 * for one scope. A script leaves a file behind, and the test reads that file to learn whether and
 * how the script was called.
 */
#include "Backend/Utils.h"
#include "Backend/FatalError.h"
#include "Backend/PagePush.h"

#include "Backend/support/RuntimeDoubles.h"
#include "support/LogRecorder.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <pthread.h>
#include <sys/stat.h>

using namespace Quennix;

namespace
{

// A temporary folder removed with everything in it at the end of the test.
struct TempFolder
{
    // unique_path fills each % with a random hexadecimal digit, so test runs at the same time get
    // different folders.
    TempFolder() : path(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("quennix-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(path);
    }
    ~TempFolder() { boost::filesystem::remove_all(path); }
    boost::filesystem::path path;
};

using testsupport::ScopedEnv;

boost::filesystem::path writeScript(const boost::filesystem::path& path, const std::string& body, mode_t mode = 0755)
{
    // The stream is a temporary, closed at the end of this statement. Linux refuses to execute a
    // file that is still open for writing.
    std::ofstream(path.string()) << "#!/bin/sh\n" << body << "\n";
    // Set by chmod because the umask does not apply to it; a mode such as 0757 would otherwise
    // lose its write bit for others under the usual umask.
    chmod(path.c_str(), mode);
    return path;
}

std::string readFile(const boost::filesystem::path& path)
{
    std::ifstream file(path.string());
    return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace

TEST(Utils, SampleRateArithmeticAndLabels)
{
    struct Case
    {
        SampleRate rate;
        int level;
        double period;
        const char* label;
    };
    // Level 1 is the plain period and each further level multiplies it by the last argument, here
    // 2: 100 hertz is 1e7 ns, and level 3 is 1e7 * 2 * 2 = 4e7. Decimation counts like seconds, so
    // 2 at level 2 gives 4e9, and an event rate of 0 counts as one second. The label does not
    // depend on the level.
    const Case cases[] = {
        {{SampleRate::hertz, 100}, 1, 1e7, "100Hz"},
        {{SampleRate::hertz, 100}, 3, 4e7, "100Hz"},
        {{SampleRate::hertz, 3}, 1, 333333333, "3Hz"}, // the floor of the period
        {{SampleRate::seconds, 5}, 1, 5e9, "5sec"},
        {{SampleRate::decimation, 2}, 2, 4e9, "2dec"},
        {{SampleRate::event, 0, SampleRate::logged}, 1, 1e9, "0event"},
        {{7, 4}, 1, 2.5e8, "4sec"}, // an unknown kind counts as hertz for periods, as seconds for labels
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(binPeriodNs(c.level, c.rate, 2), c.period) << c.label << " level " << c.level;
        EXPECT_EQ(rateTypeLabel(c.rate), c.label);
    }
    // With a factor of 10, level 3 of 1 hertz is 1e9 * 10 * 10 ns.
    EXPECT_EQ(binPeriodNs(3, SampleRate(SampleRate::hertz, 1), 10), 1e11);
}

TEST(Utils, TimestampTextSplitsMicrosecondsAndNanoseconds)
{
    // The whole microseconds go into the double and the remaining nanoseconds into three digits
    // with leading zeros: 1000007 gives 1000 and "007". In the last row the microseconds are below
    // 2^53, so the double holds them exactly.
    const std::tuple<std::uint64_t, double, const char*> cases[] = {
        {1234567, 1234, "567"},
        {1000007, 1000, "007"},
        {999, 0, "999"},
        {1500000000000000123ull, 1500000000000000.0, "123"},
    };
    for (const auto& [ns, micro, text] : cases)
        EXPECT_EQ(timestampText(ns), std::make_pair(micro, std::string(text))) << ns;
    // A GPS-epoch time is split in its own epoch, not converted.
    EXPECT_EQ(timestampText(vexa::Timestamp(1000007, vexa::Timestamp::EPOCH_GPS)),
              std::make_pair(1000.0, std::string("007")));
}

TEST(Utils, NearestAllowedValueSnapsDownwards)
{
    const std::vector<int> allowed{8, 4, 2, 1};
    // The limits 8 and 1 come first: 9 becomes 8 and 0 becomes 1. Within them the first listed
    // value not above the request is taken, so 5 gives 4; this relies on a list in descending
    // order.
    const std::pair<int, int> cases[] = {{5, 4}, {4, 4}, {9, 8}, {0, 1}, {1, 1}, {3, 2}};
    for (const auto& [requested, expected] : cases)
        EXPECT_EQ(nearestAllowedValue(allowed, 8, 1, requested), expected) << requested;
    // Every listed value above the request, the request inside the limits: the last.
    EXPECT_EQ(nearestAllowedValue(std::vector<int>{8, 4}, 8, 1, 2), 4);
    try
    {
        // An empty list has no last value to fall back on, so the call throws, and the exact text
        // is checked too.
        nearestAllowedValue(std::vector<int>{}, 8, 1, 5);
        FAIL();
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "invalid vector<T> subscript");
    }
}

TEST(Utils, Base64AndPrintableText)
{
    // The rows cover each padding length, bytes above 0x7f, which would go wrong if treated as
    // signed, and zero bytes, which need an explicit length because a literal would end at the
    // first one.
    const std::pair<std::string, std::string> encodings[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"\xff\xfe\xfd", "//79"},
        {std::string("\0\0", 2), "AAA="},
    };
    for (const auto& [bytes, text] : encodings)
        EXPECT_EQ(base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), text);

    // Tab, newline, DEL and both UTF-8 bytes of the accented letter go, while space and tilde
    // stay. The literal is split because a hex escape would also swallow the "e" or "f" that
    // follows it.
    EXPECT_EQ(removeNonPrintable("a\tb\nc ~d\x7f"
                                 "e\xc3\xa9"
                                 "f"),
              "abc ~def");
}

TEST(Utils, ThreadNamesFitTheSystemLimitAndStayTelling)
{
    // The "Quennix:" prefix goes first. If the rest is still too long, lower-case vowels are
    // dropped from the end until 15 characters remain: "DeviceEnumerator" has 16 and loses its
    // last "o", while "BaseStationCollectData" has 22 and loses seven, which leaves "Base" whole.
    // With no vowels to drop, the name is cut.
    const std::pair<std::string, std::string> cases[] = {
        {"Quennix: DeviceEnumerator", "DeviceEnumeratr"},
        {"Quennix: UIUpdate", "UIUpdate"},
        {"Quennix:Collect", "Collect"},
        {"BaseStationCollectData", "BaseSttnCllctDt"},
        {"XXXXXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXX"},
        {"short", "short"},
    };
    for (const auto& [name, expected] : cases)
    {
        EXPECT_EQ(threadNameFor(name), expected) << name;
        // Linux keeps at most 15 characters and a terminating null for a thread name, and
        // pthread_setname_np refuses anything longer.
        EXPECT_LE(expected.size(), 15u);
    }

    std::string seen;
    // Done on a thread of its own so that the test runner keeps its name; the join makes it valid
    // to read the result afterwards.
    std::thread(
        [&]
        {
            setThreadName("Quennix: DeviceEnumerator");
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            seen = name;
        })
        .join();
    EXPECT_EQ(seen, "DeviceEnumeratr");
}

TEST(Utils, FoldersOfTheProgram)
{
    TempFolder temp;
    const auto nested = temp.path / "a" / "b" / "c";
    EXPECT_TRUE(createDirectories(nested));
    EXPECT_TRUE(boost::filesystem::is_directory(nested));
    // True also when the folder was already there, unlike boost's own create_directories, which
    // reports whether it created something.
    EXPECT_TRUE(createDirectories(nested));
    std::ofstream((temp.path / "file").string()) << "x";
    // A file in the place of the folder, or of one of its parents, gives false and no exception.
    EXPECT_FALSE(createDirectories(temp.path / "file"));
    EXPECT_FALSE(createDirectories(temp.path / "file" / "below"));

    EXPECT_EQ(modulePath(), boost::filesystem::canonical("/proc/self/exe").parent_path());

    {
        ScopedEnv data("XDG_DATA_HOME", (temp.path / "data").c_str());
        EXPECT_EQ(localAppDataFolder(), (temp.path / "data/Tessaly/Quennix").string());
        // Asking for the folder also creates it.
        EXPECT_TRUE(boost::filesystem::is_directory(temp.path / "data/Tessaly/Quennix"));
    }
    {
        // A relative XDG_DATA_HOME is ignored, and the folder falls back to .local/share below
        // HOME.
        ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv home("HOME", (temp.path / "home").c_str());
        EXPECT_EQ(localAppDataFolder(), (temp.path / "home/.local/share/Tessaly/Quennix").string());
    }
}

TEST(Utils, SystemErrorTextNamesTheFileAndLine)
{
    EXPECT_EQ(hresultText(ENOENT, 12, "Backend/Dialogs.cpp"),
              "No such file or directory in file: Backend/Dialogs.cpp line: 12");
    // With no file given, the text names the file of the caller, not the one that defines the
    // helper.
    EXPECT_NE(hresultText(EACCES, 3).find("UtilsTest.cpp line: 3"), std::string::npos);
}

class DatabaseUpdateUtility : public ::testing::Test
{
protected:
    std::vector<testsupport::LogRecorder::Line> log() const { return recorder.lines(); }

    // Part of the fixture, which is built anew for each test, so a log holds only the lines of its
    // own test.
    testsupport::LogRecorder recorder;
    TempFolder temp;
};

TEST_F(DatabaseUpdateUtility, RunsTheProgramWithoutArgumentsAndWaitsForIt)
{
    const auto marker = temp.path / "ran";
    // The script sleeps before it writes, so the file is there right after the call only if the
    // call waited. "$#" writes the number of arguments, and the exit code 3 shows that a program
    // which fails still counts as having run.
    const auto program =
        writeScript(temp.path / "InstallerUtility", "sleep 0.2; echo \"$#\" > '" + marker.string() + "'; exit 3");
    EXPECT_TRUE(runDatabaseUpdateUtility(program, std::chrono::seconds(30)));
    EXPECT_EQ(readFile(marker), "0\n");
    using vexa::log::Severity;
    EXPECT_EQ(log(), (std::vector<testsupport::LogRecorder::Line>{
                         {Severity::info, "Running Database Update Utility..."},
                         {Severity::info, "Database Update Utility finished. Exit Code: 3"},
                     }));
}

TEST_F(DatabaseUpdateUtility, MissingOrUnsafeProgramsAreNotStarted)
{
    const auto marker = temp.path / "ran";
    EXPECT_FALSE(runDatabaseUpdateUtility(temp.path / "missing", std::chrono::seconds(30)));
    // An assertion that stops the test, because the next line reads the second entry.
    ASSERT_EQ(log().size(), 2u);
    // The number is the errno value ENOENT.
    EXPECT_EQ(log()[1], testsupport::LogRecorder::Line(vexa::log::Severity::error, "CreateProcess failed! Error: 2"));

    // Executable, but the last 7 also lets other users write to it, and that is enough for a
    // refusal. A folder is refused as well.
    const auto writable = writeScript(temp.path / "writable", "touch '" + marker.string() + "'", 0757);
    EXPECT_FALSE(runDatabaseUpdateUtility(writable, std::chrono::seconds(30)));
    EXPECT_FALSE(runDatabaseUpdateUtility(temp.path, std::chrono::seconds(30)));
    // The script would have created this file, so its absence shows that nothing ran.
    EXPECT_FALSE(boost::filesystem::exists(marker));
}

TEST_F(DatabaseUpdateUtility, StopsWaitingAfterTheTimeLimit)
{
    // With exec the shell becomes the sleep, so the started process is itself the slow one and has
    // no child.
    const auto program = writeScript(temp.path / "slow", "exec sleep 60");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(runDatabaseUpdateUtility(program, std::chrono::milliseconds(300)));
    // Generous enough for a busy machine, yet well under the 60 seconds that waiting for the end
    // would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(log().back().first, vexa::log::Severity::error);
    EXPECT_NE(log().back().second.find("did not finish within 300 ms"), std::string::npos) << log().back().second;
}

TEST(ShowErrorMessage, UsesADialogProgramOnlyInAGraphicalSession)
{
    TempFolder temp;
    const auto record = temp.path / "args";
    // One argument per line, so the test can see where each of them begins and ends.
    writeScript(temp.path / "zenity", "for a in \"$@\"; do echo \"$a\"; done > '" + record.string() + "'");
    // The temporary folder comes first, so this zenity is found before an installed one.
    ScopedEnv path("PATH", (temp.path.string() + ":/usr/bin:/bin").c_str());
    {
        // A null value takes the variable away for this scope; with neither variable set there is
        // no graphical session.
        ScopedEnv display("DISPLAY", nullptr);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        showErrorMessage("no session");
        EXPECT_FALSE(boost::filesystem::exists(record));
    }
    // No display has to exist there, since the script opens no window.
    ScopedEnv display("DISPLAY", ":99");
    showErrorMessage("Database Failure in X : <b>disk</b> 'full'");
    // Read straight after the call, so the dialog program must have ended by then. Tags and quotes
    // arrive unchanged as one argument, and --no-markup has them shown as plain text.
    EXPECT_EQ(readFile(record), "--error\n--no-markup\n--title=Quennix Error\n--text\n"
                                "Database Failure in X : <b>disk</b> 'full'\n");
}

// A failure that ends the process is said in the page before the error box, with the caller's last work done
// while the page shows it.
TEST(ExitWithError, SaysWhyInThePageFirst)
{
    // The statement runs in a child process, so the page function and the environment set there do
    // not reach other tests. Its stderr is matched against a regular expression, hence the escaped
    // parentheses, and the pattern also fixes the order: page, last work, error text.
    EXPECT_EXIT(
        {
            ScopedEnv display("DISPLAY", nullptr);
            ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
            setPagePushThen(
                [](const std::string& code, std::function<void()> done)
                {
                    // Plays the page: the code goes to stderr, where the pattern can see it, and
                    // done() is called at once.
                    std::cerr << "page: " << code << std::endl;
                    done();
                });
            exitWithError("the disk 'went' away", [] { std::cerr << "meanwhile" << std::endl; });
        },
        ::testing::ExitedWithCode(1),
        "page: .*Utils.createGritterError\\(\"Quennix Must Close\", Utils.escapeHtml\\(\"the disk 'went' "
        "away\"\\)\\);\n"
        "meanwhile\nQuennix Error: the disk 'went' away");
}

TEST(Utils, InertialCategoryNames)
{
    using vexa::GyxModel;
    const GyxModel& nav = GyxModel::model_opx_kt5_45;
    struct Case
    {
        // Signed, so a negative mode can be passed too; -1 ends as "Other", just like 7.
        std::int32_t mode;
        const GyxModel* model;
        const char* name;
    };
    // Among these rows the model makes a difference in mode 1 only: the rtk model gives an empty
    // name there but "IMU" in mode 2. In mode 1 a model without a special case is "NAV".
    for (const Case& c : {
             Case{0, &nav, "NAV"},
             Case{4, &nav, "NAV"},
             Case{2, &nav, "IMU"},
             Case{3, &nav, "GNSS"},
             Case{5, &nav, "GNSS1"},
             Case{6, &nav, "GNSS2"},
             Case{7, &nav, "Other"},
             Case{-1, &nav, "Other"},
             Case{1, &nav, "NAV"},
             Case{1, &GyxModel::model_opx_pw5_10, "IMU"},
             Case{1, &GyxModel::model_opx_bz5_10, "IMU"},
             Case{1, &GyxModel::model_opx_kt5_10, "IMU"},
             Case{1, &GyxModel::model_opx_ey7, "Comms"},
             Case{1, &GyxModel::model_opx_rtk, ""},
             Case{1, &GyxModel::model_opx_rtk_v1, ""},
             Case{1, &GyxModel::model_opx_pw7_ahrs, ""},
             Case{1, &GyxModel::model_opx_pw7_gnss_ins, ""},
             Case{1, &GyxModel::model_opx_nj5_25, "NAV"},
             Case{2, &GyxModel::model_opx_rtk, "IMU"},
         })
        EXPECT_EQ(inertialCategoryName(c.mode, *c.model), c.name) << c.mode << " " << c.model->str();
    // Past the seven-series: an ordinary navigation model again.
    EXPECT_EQ(inertialCategoryName(1, GyxModel::fromValue(vexa::ModelNumberRules::fullNumber(
                                          vexa::GyxModels::node_opx_pw7_gnss_ins + 1, vexa::GyxModels::anyOption))),
              "NAV");
}
