// The program's own files after the worst a user's machine can do to them: the program killed while it
// creates them, repositories deleted while they are switched to, rows missing, a link in place of a file.
// Every later start must succeed, and nothing acknowledged may be lost.
#include "Backend/ApiCallHandler.h"
#include "Backend/Preferences.h"
#include "Backend/repository/DatabaseFile.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/repository/SqliteWrap.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = boost::filesystem;
using Quennix::DeviceRepo;
using Quennix::Preferences;

namespace
{

// The exit code of `work` run in a child process (which ends with 0 when `work` returns), or -signal.
int inChild(const std::function<void()>& work, std::optional<std::chrono::microseconds> killAfter = std::nullopt)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        work();
        std::_Exit(0);
    }
    if (killAfter)
    {
        std::this_thread::sleep_for(*killAfter);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class StoredFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        home = fs::temp_directory_path() / fs::unique_path("stored-%%%%-%%%%");
        fs::create_directories(home);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        program = home / "data" / "Tessaly" / "Quennix";
    }
    void TearDown() override { fs::remove_all(home); }

    fs::path preferencesFile() const { return program / "preferences.db"; }

    void execute(const std::string& sql) const
    {
        SqliteWrap::Database db;
        db.open(preferencesFile().string(), SqliteWrap::openReadWrite);
        db.exec(sql);
    }

    // A start in a child process that stores a setting, then another that must read it back.
    void expectStartsAndKeepsWrites(const std::string& round)
    {
        ASSERT_EQ(inChild([&] { Preferences().setFrontendSettings("acknowledged " + round); }), 0) << round;
        EXPECT_EQ(inChild([&] { std::_Exit(Preferences().getFrontendSettings() == "acknowledged " + round ? 0 : 3); }),
                  0)
            << round;
    }

    fs::path home;
    fs::path program;
};

// A first start killed at any moment once left a 0-byte preferences.db with a journal, and every later
// start ended with "different version of Quennix".
TEST_F(StoredFiles, AFirstStartKilledAtAnyMomentIsRedoneByTheNext)
{
    // What such a kill left, made by hand so the case does not depend on timing.
    fs::create_directories(program);
    fs::ofstream{preferencesFile()};
    fs::ofstream(preferencesFile().string() + "-journal") << std::string(512, '\0');
    expectStartsAndKeepsWrites("after the empty file");

    for (int moment = 0; moment < 20; ++moment)
    {
        fs::remove_all(home / "data");
        const int killed = inChild([] { Preferences(); }, std::chrono::microseconds(moment * 700));
        EXPECT_TRUE(killed == -SIGKILL || killed == 0) << killed;
        expectStartsAndKeepsWrites("after a kill at moment " + std::to_string(moment));
    }
}

// The same for a new repository's first initialisation (a 0-byte dataRepo.db).
TEST_F(StoredFiles, AFirstRepositoryInitialisationKilledAtAnyMomentIsRedoneByTheNext)
{
    const auto initialisesWhole = []
    {
        DeviceRepo& repository = DeviceRepo::instance();
        repository.openDb();
        if (repository.storedSchema() != DeviceRepo::schemaVersion)
            std::_Exit(4);
        repository.setClosing();
    };
    ASSERT_EQ(inChild([] { Preferences::instance(); }), 0);
    const fs::path repository = program / "Default Data Repository";
    fs::ofstream(repository / "dataRepo.db");
    EXPECT_EQ(inChild(initialisesWhole), 0) << "after the empty file";

    for (int moment = 0; moment < 20; ++moment)
    {
        Quennix::databaseFile::remove(repository / "dataRepo.db");
        inChild([] { DeviceRepo::instance().openDb(); }, std::chrono::microseconds(moment * 500));
        EXPECT_EQ(inChild(initialisesWhole), 0) << "after a kill at moment " << moment;
    }
}

// A deletion racing a switch to the same repository once removed the folder, failed on the (now current)
// row, ended the program, and every later start retried and ended again.
TEST_F(StoredFiles, ARepositoryBeingDeletedNeverBecomesCurrentAndNeverStopsAStart)
{
    {
        Preferences preferences;
        const std::int32_t doomed = preferences.addDataRepo("Doomed", Preferences::defaultRootPath());
        fs::ofstream(program / "Doomed" / "dataRepo.db") << std::string(1 << 20, 'd');
        const std::int32_t current = preferences.currentDataRepo();
        preferences.deleteDataRepo(doomed);
        // Refused while the deletion runs, and unknown once it has ended.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            try
            {
                preferences.switchDataRepo(doomed);
                ADD_FAILURE() << "switched to a repository being deleted";
            }
            catch (const Quennix::ApiCallHandler::Error& error)
            {
                EXPECT_TRUE(error.errorCode() == "503-002" || error.errorCode() == "404-000") << error.errorCode();
            }
        }
        EXPECT_EQ(preferences.currentDataRepo(), current);
        preferences.waitForDeletions();
        EXPECT_FALSE(fs::exists(program / "Doomed"));
        EXPECT_THROW(preferences.switchDataRepo(doomed), Quennix::ApiCallHandler::Error_NotFound);
    }

    // The state that race left behind in earlier versions: the current repository marked, its folder gone.
    {
        Preferences preferences;
        const std::int32_t current = preferences.addDataRepo("Half gone", Preferences::defaultRootPath());
        preferences.switchDataRepo(current);
    }
    execute("UPDATE dataRepos SET toDelete = 1 WHERE name = 'Half gone';");
    fs::remove_all(program / "Half gone");
    expectStartsAndKeepsWrites("with the current repository marked");
    Preferences preferences;
    preferences.waitForDeletions();
    for (const Preferences::DataRepoInfo& repository : preferences.getDataRepos())
        EXPECT_FALSE(repository.toDelete) << repository.name;
}

// Rows an outside hand removed once ended the program at start ("Null Value").
TEST_F(StoredFiles, MissingRowsAreRepairedWithDefaultsAtStart)
{
    {
        Preferences first;
    }
    execute("DELETE FROM preferences WHERE key IN (1, 3);");
    execute("DELETE FROM dataRepo;");
    expectStartsAndKeepsWrites("without rows");
    Preferences preferences;
    EXPECT_FALSE(preferences.dataRepositoryDirPath().empty());
    EXPECT_TRUE(fs::is_directory(preferences.dataRepositoryDirPath()));
    EXPECT_LT(preferences.logNumber(), 10u);

    // A current row that names no listed repository.
    execute("PRAGMA foreign_keys = OFF; UPDATE dataRepo SET current = 4711;");
    EXPECT_EQ(inChild([] { std::_Exit(Preferences().currentDataRepo() != 4711 ? 0 : 5); }), 0);
}

// The program writes preferences.db: through a link it would write any file the link names.
TEST_F(StoredFiles, APreferencesFileThatIsALinkIsRefusedWithAClearError)
{
    fs::create_directories(program);
    fs::ofstream(home / "elsewhere.db") << "not yours";
    fs::create_symlink(home / "elsewhere.db", preferencesFile());
    EXPECT_EXIT(Preferences(), ::testing::ExitedWithCode(1), "preferences file .* is a link");
    boost::filesystem::ifstream kept(home / "elsewhere.db");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "not yours");
}

// A repository creation killed between its folder and its row once blocked that name for good.
TEST_F(StoredFiles, AFolderLeftByAnInterruptedCreationIsTakenOver)
{
    Preferences preferences;
    fs::create_directories(program / "Interrupted");
    fs::ofstream(program / "Interrupted" / ".quennix-creating");
    const std::int32_t id = preferences.addDataRepo("Interrupted", Preferences::defaultRootPath());
    bool listed = false;
    for (const Preferences::DataRepoInfo& repository : preferences.getDataRepos())
        listed = listed || (repository.id == id && repository.path == (program / "Interrupted").string());
    EXPECT_TRUE(listed);
    EXPECT_FALSE(fs::exists(program / "Interrupted" / ".quennix-creating"));
}

} // namespace
