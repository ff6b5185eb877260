// Hostile but possible requests to the data repository and page-state routes: each once ended the program
// through a database failure, deleted the wrong repository or wrote into the wrong one. Every case must
// answer an ordinary API error (or succeed) and leave the current repository whole.
#include "Backend/support/RouteTesting.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>

#include <cstdlib>
#include <future>
#include <iostream>
#include <latch>

#include <unistd.h>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

Xdr strings(std::initializer_list<std::string> texts)
{
    Xdr xdr;
    for (const std::string& text : texts)
        xdr.writeString(text);
    return xdr;
}

Xdr idAnd(std::int32_t id, std::initializer_list<std::string> texts = {})
{
    Xdr xdr;
    xdr.writeUint(id);
    for (const std::string& text : texts)
        xdr.writeString(text);
    return xdr;
}

Xdr withTrailingWord(Xdr xdr)
{
    xdr.writeUint(7u);
    return xdr;
}

void initialise()
{
    call("POST", "devices/local/init");
    ASSERT_TRUE(waitForInit());
}

// A request and the error code it must answer.
struct Case
{
    std::string method;
    std::string path;
    Xdr body;
    std::string code;
};

class RepositoryRequests : public RepositoryTest
{
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        initialise();
        root = home() / (name + "-root");
        fs::create_directories(root);
    }

    // The current repository's database still holds what the page stored.
    void expectCurrentRepositoryWhole(const std::string& dashboard)
    {
        EXPECT_TRUE(fs::is_regular_file(dbFile()));
        EXPECT_EQ(call("GET", "dataRepo").readUint(), static_cast<std::uint32_t>(repositoryId));
        EXPECT_EQ(call("GET", "dashboardState").readString(), dashboard);
    }

    fs::path root;
};

// Each of these once failed inside the database (foreign key, unique constraint, "file is not a database")
// and ended the program with exit code 1.
TEST_F(RepositoryRequests, DatabaseFailingRequestsAreAnsweredWithApiErrors)
{
    call("POST", "dashboardState", strings({R"({"name":"kept"})"}));
    const std::uint32_t other = call("PUT", "dataRepo", strings({name + " other", root.string()})).readUint();

    fs::create_directories(root / "garbage");
    fs::ofstream(root / "garbage" / "dataRepo.db") << std::string(4096, 'x');
    fs::create_directories(root / "linked");
    fs::create_symlink("/etc/passwd", root / "linked" / "dataRepo.db");
    fs::create_directories(root / "empty-db");
    fs::ofstream(root / "empty-db" / "dataRepo.db");

    const Case cases[] = {
        {"POST", "dataRepo", idAnd(999999), "404-000"},
        {"PUT", "dataRepo/path", idAnd(static_cast<std::int32_t>(other), {folder.string()}), "400-007"},
        {"PUT", "dataRepo/path", idAnd(999999, {folder.string()}), "404-000"},
        {"PUT", "dataRepo/import", strings({"garbage", (root / "garbage").string()}), "403-001"},
        {"PUT", "dataRepo/import", strings({"linked", (root / "linked").string()}), "403-001"},
        // Relocated to a file that is no repository, it ended the program at the next init.
        {"PUT", "dataRepo/path", idAnd(static_cast<std::int32_t>(other), {(root / "garbage").string()}), "403-001"},
        {"PUT", "dataRepo/import", strings({"empty-db", (root / "empty-db").string()}), "403-001"},
        {"DELETE", "dataRepo", idAnd(999999), "404-000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.method, c.path, c.body).substr(0, 7), c.code) << c.method << " " << c.path;

    EXPECT_EQ(fileText(root / "garbage" / "dataRepo.db"), std::string(4096, 'x'));
    expectCurrentRepositoryWhole(R"({"name":"kept"})");
}

// The current repository's folder under another spelling once became a second entry, whose deletion
// removed the current dataRepo.db with all its data.
TEST_F(RepositoryRequests, TheCurrentRepositoryCannotBeReachedThroughAnAlias)
{
    call("POST", "dashboardState", strings({R"({"name":"precious"})"}));
    const std::string current = folder.string();
    for (const std::string& alias : {current + "/", current + "//", current + "/./", current + "/../" + name,
                                     (folder.parent_path() / "." / name / "").string()})
    {
        EXPECT_EQ(errorOf("PUT", "dataRepo/import", strings({"alias " + alias, alias})).substr(0, 7), "400-007")
            << alias;
    }
    // A folder that links to the current one is the current one.
    fs::create_directory_symlink(folder, root / "link");
    EXPECT_EQ(errorOf("PUT", "dataRepo/import", strings({"link", (root / "link").string()})).substr(0, 7), "400-007");

    // A second row for the same folder written by an earlier version: deleting it leaves the folder alone.
    {
        SqliteWrap::Database preferences;
        preferences.open((Preferences::instance().applicationDataPath() / "preferences.db").string(),
                         SqliteWrap::openReadWrite);
        preferences.prepare("INSERT INTO dataRepos (name, path) VALUES (?, ?);")
            .bindText(1, name + " alias")
            .bindText(2, current + "/")
            .exec();
    }
    std::int32_t alias = -1;
    for (const Preferences::DataRepoInfo& repository : Preferences::instance().getDataRepos())
        if (repository.name == name + " alias")
            alias = repository.id;
    ASSERT_GE(alias, 0);
    EXPECT_EQ(errorOf("DELETE", "dataRepo", idAnd(alias)).substr(0, 7), "503-002");
    Preferences::instance().waitForDeletions();
    expectCurrentRepositoryWhole(R"({"name":"precious"})");
}

// A switch once shut the repository down without closing its database, so a page document written before
// the next init landed in the repository that had been left.
TEST_F(RepositoryRequests, NothingIsWrittenIntoTheRepositoryBeingLeft)
{
    call("POST", "dashboardState", strings({R"({"name":"A's dashboard"})"}));
    const std::uint32_t other = call("PUT", "dataRepo", strings({name + " B", root.string()})).readUint();
    call("POST", "dataRepo", idAnd(static_cast<std::int32_t>(other)));

    const std::string locked = "503-002 The target of the command is locked: Must initialize local device.";
    EXPECT_EQ(errorOf("POST", "dashboardState", strings({R"({"name":"meant for B"})"})), locked);
    EXPECT_EQ(errorOf("POST", "deviceHierarchyState", strings({R"({"name":"meant for B"})"})), locked);
    // The write that passed its check just before the switch reaches the repository object afterwards.
    EXPECT_EQ(bridgeErrorOf([] { DeviceRepo::instance().setDashboardState("late"); }), locked);

    initialise();
    EXPECT_EQ(call("GET", "dashboardState").readString(), R"({"dashes":[],"activeId":0})");
    call("POST", "dataRepo", idAnd(repositoryId));
    initialise();
    EXPECT_EQ(call("GET", "dashboardState").readString(), R"({"name":"A's dashboard"})");
}

// A switch and initialisations sent at once, as a page that initialises right after its switch does while
// another asks again. An initialisation that started while the switch was taking the repository down once
// ran on: the next one joined it while holding the lock it needed to finish, so every later switch hung;
// or the switch closed the database under it and the program ended; or it opened the repository being left,
// so the page's documents went there.
TEST_F(RepositoryRequests, SwitchesAndInitialisationsAtOnceEndInTheCurrentRepository)
{
    call("POST", "dashboardState", strings({R"({"name":"in A"})"}));
    const auto other =
        static_cast<std::int32_t>(call("PUT", "dataRepo", strings({name + " B", root.string()})).readUint());
    call("POST", "dataRepo", idAnd(other));
    initialise();
    call("POST", "dashboardState", strings({R"({"name":"in B"})"}));

    const std::string inProgress = "409-001";
    for (int round = 0; round < 250; ++round)
    {
        // Two switches, the second finding the repository down already, and initialisations among them.
        // Released together, so that they meet inside the repository.
        std::latch start(5);
        const auto atOnce = [&start](std::function<std::string()> request)
        {
            return std::async(std::launch::async,
                              [&start, request]
                              {
                                  start.arrive_and_wait();
                                  return request();
                              });
        };
        std::vector<std::future<std::string>> answers;
        for (const std::int32_t target : {repositoryId, other})
            answers.push_back(atOnce([target] { return errorOf("POST", "dataRepo", idAnd(target)); }));
        for (int i = 0; i < 3; ++i)
            answers.push_back(atOnce([] { return errorOf("POST", "devices/local/init"); }));
        for (std::future<std::string>& answer : answers)
        {
            if (answer.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
            {
                // The hung threads hold the repository: nothing can end this program in order.
                std::cerr << "Round " << round << ": a switch or an initialisation never returned" << std::endl;
                std::_Exit(1);
            }
            const std::string error = answer.get();
            EXPECT_TRUE(error == "no error" || error.starts_with(inProgress)) << round << ": " << error;
        }
        if (DeviceRepo::instance().initState() == DeviceRepo::InitState::notStarted)
            initialise();
        ASSERT_TRUE(waitForInit());
        const auto current = static_cast<std::int32_t>(call("GET", "dataRepo").readUint());
        EXPECT_EQ(call("GET", "dashboardState").readString(),
                  current == other ? R"({"name":"in B"})" : R"({"name":"in A"})")
            << round;
    }
}

// Roots once taken as given: "." made a folder in the working directory and stored a relative path, and
// the system's own folders were accepted.
TEST_F(RepositoryRequests, RootsMustBeAbsoluteWritableFoldersOfTheUser)
{
    const fs::path workingFolder = fs::current_path();
    fs::ofstream(root / "a-file") << "x";
    std::vector<std::string> roots = {".",
                                      "relative/folder",
                                      "",
                                      "/",
                                      "/dev",
                                      "/proc/self",
                                      "/etc",
                                      "/sys",
                                      "/usr/share",
                                      (root / "a-file").string(),
                                      (root / "missing").string()};
    const fs::path readOnly = root / "read-only";
    fs::create_directories(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    if (::geteuid() != 0)
        roots.push_back(readOnly.string());
    for (const std::string& rootText : roots)
    {
        EXPECT_EQ(errorOf("PUT", "dataRepo", strings({name + " here", rootText})).substr(0, 7), "400-007") << rootText;
    }
    EXPECT_FALSE(fs::exists(workingFolder / (name + " here")));
    EXPECT_FALSE(fs::exists(readOnly / (name + " here")));
    ::chmod(readOnly.c_str(), 0755);

    // A root given with odd spelling is stored as its folder.
    const std::uint32_t made = call("PUT", "dataRepo", strings({name + " odd", root.string() + "/./"})).readUint();
    for (const Preferences::DataRepoInfo& repository : Preferences::instance().getDataRepos())
    {
        if (repository.id == static_cast<std::int32_t>(made))
        {
            EXPECT_EQ(repository.path, (root / (name + " odd")).string());
        }
    }
}

// Smaller faults of the same routes: wrong answers rather than lost data.
TEST_F(RepositoryRequests, BadIdsNamesAndBodiesGetTheirOwnErrors)
{
    const std::uint32_t other = call("PUT", "dataRepo", strings({name + " other", root.string()})).readUint();
    fs::create_directories(root / "moved");
    fs::copy_file(dbFile(), root / "moved" / "dataRepo.db");
    const Case cases[] = {
        // Once 500 "Null Value" and 201.
        {"DELETE", "dataRepo", idAnd(424242), "404-000"},
        {"PUT", "dataRepo/path", idAnd(424242, {(root / "moved").string()}), "404-000"},
        // Once 500: the folder name is longer than the file system allows.
        {"PUT", "dataRepo", strings({std::string(256, 'n'), root.string()}), "400-007"},
        // Bytes after the whole body once went unnoticed.
        {"PUT", "dataRepo", withTrailingWord(strings({name + " trailing", root.string()})), "400-007"},
        {"POST", "dataRepo", withTrailingWord(idAnd(static_cast<std::int32_t>(other))), "400-007"},
        {"DELETE", "dataRepo", withTrailingWord(idAnd(static_cast<std::int32_t>(other))), "400-007"},
        {"PUT", "dataRepo/path", withTrailingWord(idAnd(static_cast<std::int32_t>(other), {(root / "moved").string()})),
         "400-007"},
        {"POST", "dashboardState", withTrailingWord(strings({"x"})), "400-007"},
        {"POST", "deviceHierarchyState", withTrailingWord(strings({"x"})), "400-007"},
        {"POST", "frontendSettings", withTrailingWord(strings({"x"})), "400-007"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.method, c.path, c.body).substr(0, 7), c.code) << c.method << " " << c.path;
    EXPECT_FALSE(fs::exists(root / (name + " trailing")));
    EXPECT_EQ(call("GET", "dataRepo").readUint(), static_cast<std::uint32_t>(repositoryId));

    // A name of 255 bytes is a folder name still (the test's name first: names are unique in the program folder).
    EXPECT_EQ(errorOf("PUT", "dataRepo", strings({name + std::string(255 - name.size(), 'n'), root.string()})),
              "no error");
}

} // namespace
