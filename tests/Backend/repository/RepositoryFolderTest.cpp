// The repository's folder changed under the program while a node samples: renamed, deleted, its database
// replaced, or made unwritable. Storing stops with one notice that names the folder, nothing is made at the
// old path, the program goes on, and the user can switch to another repository or open this one again. A
// start in a folder that cannot be written says which folder and what to do.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/storage/Level.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/storage/ValueFormat.h"
#include "Backend/support/PushRecorder.h"
#include "Backend/wireless/WirelessSensor.h"

#include "support/FolderLimit.h"
#include "support/OutputHolds.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <future>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

const std::uint64_t start = 1'700'000'000'000'000'000ull;
constexpr std::uint64_t period = 100'000'000; // 10 Hz

std::size_t noticesTitled(const PushRecorder& pushes, const std::string& title)
{
    return pushes.containing("Utils.createGritterError(\"" + title + "\"").size();
}

class RepositoryFolderTest : public WirelessNodeTest
{
protected:
    void SetUp() override
    {
        WirelessNodeTest::SetUp();
        Level::setWriterDelay(std::chrono::milliseconds(1));
    }
    void TearDown() override
    {
        WirelessNodeTest::TearDown();
        Level::setWriterDelay(std::chrono::seconds(10));
    }

    void feed(const std::string& channel, int index)
    {
        node->ensureChannel(channel)->addDataPoint(
            vexa::Timestamp(start + static_cast<std::uint64_t>(index) * period, vexa::Timestamp::EPOCH_UNIX),
            SampleRate(SampleRate::hertz, 10), vexa::DataPoint(vexa::valueType_float, static_cast<float>(index)),
            ValueFormat::float32, true);
    }
    static fs::path levelFile(const fs::path& repository, const std::string& channel)
    {
        return repository / "sensors" / "4321" / "channels" / channel / "streams" / "timeseries" / "partitions" /
               "10-hertz" / "data" / "L1";
    }
    bool storedIn(const fs::path& repository, const std::string& channel, std::uintmax_t records)
    {
        boost::system::error_code ignored;
        return fs::file_size(levelFile(repository, channel), ignored) == records * 12;
    }
    // Another repository of this test, opened as a switch opens it.
    void switchToAnother(const std::string& suffix)
    {
        repo().shutdown();
        Preferences::instance().switchDataRepo(Preferences::instance().addDataRepo(name + suffix, home()));
        call("POST", "devices/local/init");
        ASSERT_TRUE(waitForInit());
        repo().newWirelessSensor(4321, 1, "base-9");
        node = repo().findWirelessSensor("4321");
    }

    PushRecorder pushes;
};

struct Vanishing
{
    const char* name;
    std::function<void(const fs::path& folder)> deed;
    // Where the folder is afterwards, when it is anywhere: the data stored before are there.
    std::function<fs::path(const fs::path& folder)> nowAt;
    // The folder is still there, with another database.
    bool replaced = false;
};

void PrintTo(const Vanishing& vanishing, std::ostream* out)
{
    *out << vanishing.name;
}

class VanishingFolder : public RepositoryFolderTest, public ::testing::WithParamInterface<Vanishing>
{
};

const Vanishing vanishings[] = {
    {"Renamed", [](const fs::path& folder) { fs::rename(folder, folder.string() + "-moved"); },
     [](const fs::path& folder) { return fs::path(folder.string() + "-moved"); }},
    {"Deleted", [](const fs::path& folder) { fs::remove_all(folder); }, nullptr},
    {"DatabaseReplaced",
     [](const fs::path& folder)
     {
         fs::rename(folder / "dataRepo.db", folder / "kept.db");
         fs::copy_file(folder / "kept.db", folder / "dataRepo.db");
     },
     nullptr, true},
};

} // namespace

TEST_P(VanishingFolder, StopsStoringWithOneNoticeAndMakesNothingAtTheOldPath)
{
    const Vanishing& vanishing = GetParam();
    for (int i = 0; i < 5; ++i)
        feed("ch1", i);
    ASSERT_TRUE(eventually([&] { return storedIn(folder, "ch1", 5); }));

    vanishing.deed(folder);
    const std::string replacement = vanishing.replaced ? fileText(folder / "dataRepo.db") : std::string();
    ASSERT_TRUE(eventually([&] { return noticesTitled(pushes, StorageFaults::goneTitle) > 0; }));
    EXPECT_TRUE(StorageFaults::storingStopped());
    const std::string notice = pushes.containing(StorageFaults::goneTitle).front();
    EXPECT_NE(notice.find("The data repository " + folder.string() + " is gone"), std::string::npos) << notice;
    EXPECT_NE(notice.find("Nothing more is stored there"), std::string::npos) << notice;

    // Points that go on arriving, a new channel's among them, make nothing: neither at the old path nor in a
    // replaced repository.
    for (int i = 5; i < 10; ++i)
        feed("ch1", i);
    EXPECT_THROW(feed("ch2", 0), StorageFaults::StoringStopped);
    // The program goes on and can switch away: what it writes on the way out finds nothing.
    EXPECT_NO_FATAL_FAILURE(switchToAnother("-next"));
    EXPECT_EQ(noticesTitled(pushes, StorageFaults::goneTitle), 1u);
    if (vanishing.replaced)
    {
        EXPECT_EQ(fileText(folder / "dataRepo.db"), replacement) << "the replacement is not written to";
        EXPECT_FALSE(fs::exists(folder / "sensors" / "4321" / "channels" / "ch2"));
        EXPECT_TRUE(storedIn(folder, "ch1", 5));
    }
    else
        EXPECT_FALSE(fs::exists(folder)) << "nothing is made at the old path";
    if (vanishing.nowAt)
    {
        EXPECT_TRUE(storedIn(vanishing.nowAt(folder), "ch1", 5)) << "the data stored before are where it is now";
    }

    // Storing goes on in the repository switched to.
    feed("ch1", 10);
    EXPECT_TRUE(eventually([&] { return storedIn(home() / (name + "-next"), "ch1", 1); }));
    EXPECT_FALSE(StorageFaults::storingStopped());

    // Once its folder is back, the repository opens again with what it held.
    if (!vanishing.nowAt)
        return;
    repo().shutdown();
    fs::rename(vanishing.nowAt(folder), folder);
    Preferences::instance().switchDataRepo(repositoryId);
    call("POST", "devices/local/init");
    ASSERT_TRUE(waitForInit());
    node = repo().findWirelessSensor("4321");
    ASSERT_TRUE(node);
    EXPECT_EQ(
        node->findChannel("ch1")->findStream(Stream::timeseries)->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX),
        start + 4 * period);
    feed("ch1", 20);
    EXPECT_TRUE(eventually([&] { return storedIn(folder, "ch1", 6); }));
}

INSTANTIATE_TEST_SUITE_P(WhileSampling, VanishingFolder, ::testing::ValuesIn(vanishings),
                         [](const ::testing::TestParamInfo<Vanishing>& info) { return std::string(info.param.name); });

TEST_F(RepositoryFolderTest, AFolderThatCannotBeWrittenStopsStoringOnceAndCostsSeconds)
{
    constexpr int channels = 30;
    for (int c = 1; c <= channels; ++c)
        feed("ch" + std::to_string(c), 0);
    ASSERT_TRUE(eventually(
        [&]
        {
            for (int c = 1; c <= channels; ++c)
                if (!storedIn(folder, "ch" + std::to_string(c), 1))
                    return false;
            return true;
        }));
    const auto limit = testsupport::FolderLimit::readOnly(folder.string());
    if (!limit->made())
        GTEST_SKIP() << limit->skipReason();

    for (int c = 1; c <= channels; ++c)
        feed("ch" + std::to_string(c), 1);
    ASSERT_TRUE(eventually([&] { return noticesTitled(pushes, StorageFaults::notWritableTitle) > 0; }));
    const std::string notice = pushes.containing(StorageFaults::notWritableTitle).front();
    EXPECT_NE(notice.find("The data repository folder " + folder.string() + " cannot be written any more ("),
              std::string::npos)
        << notice;
    // Every level's writer meets the folder, and the close flushes them all again: within seconds, and told
    // once.
    std::future<void> closed = std::async(std::launch::async, [] { repo().shutdown(); });
    EXPECT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    closed.wait();
    EXPECT_EQ(noticesTitled(pushes, StorageFaults::notWritableTitle), 1u);
    EXPECT_EQ(noticesTitled(pushes, "Quennix Must Close"), 0u);
}

TEST_F(RepositoryFolderTest, AStartInAFolderThatCannotBeWrittenSaysWhichFolderAndWhatToDo)
{
    repo().shutdown();
    const auto limit = testsupport::FolderLimit::readOnly(folder.string());
    if (!limit->made())
        GTEST_SKIP() << limit->skipReason();
    EXPECT_EXIT(
        {
            call("POST", "devices/local/init");
            waitForInit();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        testsupport::outputHolds("Quennix cannot store into the data repository folder " + folder.string() +
                                     ": it cannot be written (",
                                 "Failure in DeviceRepo::initThread"));
}
