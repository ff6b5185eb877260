// Every route that writes a file to a path from the page, against every kind of path: a file the page names
// but the user never chose, the path the save dialog returned, a link placed where the user chose, a folder
// and a relative path. Only the chosen path is written; whatever else is named stays as it was.
#include "Backend/repository/DeviceTesting.h"
#include "Backend/storage/CSVExport.h"
#include "Backend/wireless/BaseStation.h"
#include "support/DevsimProcess.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>

#include <memory>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

class SavePathsTest : public DevicesTest
{
protected:
    // A base station on a simulator, for the recording route.
    std::string connectBaseStation()
    {
        simulator = std::make_unique<DevsimProcess>(std::vector<std::string>{"basestation", "--tcp", "0"});
        vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator->port()));
        device.timeout(5000);
        const std::string baseStation = device.deviceName();
        repo().newBaseStation(baseStation, 0, device, "local", TcpIpAddress{"127.0.0.1", simulator->port()});
        return baseStation;
    }
    void TearDown() override
    {
        if (!recorder.empty())
            repo().removeBaseStation(recorder);
        simulator.reset();
        DevicesTest::TearDown();
    }

    std::unique_ptr<DevsimProcess> simulator;
    std::string recorder;
};

struct Route
{
    const char* name;
    // Asks the route to write `path`; throws what the route answers.
    std::function<void(const std::string& path)> write;
};

} // namespace

TEST_F(SavePathsTest, RoutesWriteOnlyToThePathTheSaveDialogReturned)
{
    recorder = connectBaseStation();
    const std::vector<Route> routes{
        {"exportNotes",
         [](const std::string& path)
         {
             Xdr body;
             body.writeString(path);
             body.writeString("<p>notes</p>");
             call("POST", "exportNotes", body);
         }},
        {"exportCSV",
         [](const std::string& path)
         {
             Xdr body;
             body.writeString(path);
             body.writeString("Unix");
             body.writeRaw64(std::uint64_t{0});
             body.writeRaw64(std::uint64_t{1'000'000'000});
             body.writeUint(0u);
             body.writeUint(0u);
             call("POST", "devices/local/exportCSV", body);
             // One job at a time: the next case starts once this one has ended.
             EXPECT_TRUE(
                 eventually([] { return call("GET", "devices/local/exportCSV").readUint() <= CSVExport::failed; }));
         }},
        {"recordBinary",
         [this](const std::string& path)
         {
             const std::string route = "devices/local/basestations/" + recorder + "/recordBinary";
             Xdr start;
             start.writeBool(true);
             start.writeString(path);
             call("POST", route, start);
             Xdr stop;
             stop.writeBool(false);
             call("POST", route, stop);
         }},
    };

    for (const Route& route : routes)
    {
        const fs::path folder = home() / (name + "-" + route.name);
        fs::create_directories(folder / "a folder");
        const fs::path outside = folder / "outside.txt";
        fs::ofstream(outside) << "the user's own file";
        fs::create_symlink(outside, folder / "link.txt");

        struct Case
        {
            const char* what;
            std::string path;
            bool chosen;
            bool written;
        };
        const std::vector<Case> cases{
            {"a file the page names", outside.string(), false, false},
            {"the path the dialog returned", (folder / "chosen.txt").string(), true, true},
            {"a link where the user chose", (folder / "link.txt").string(), true, false},
            {"a folder", (folder / "a folder").string(), true, false},
            {"a relative path", "relative.txt", true, false},
        };
        for (const Case& c : cases)
        {
            if (c.chosen)
                choose(c.path);
            const std::string error = bridgeErrorOf([&] { route.write(c.path); });
            if (c.written)
            {
                EXPECT_EQ(error, "no error") << route.name << ": " << c.what;
                EXPECT_TRUE(fs::is_regular_file(c.path)) << route.name << ": " << c.what;
            }
            else
            {
                EXPECT_EQ(error, "500-001 Unknown Error Occurred: Invalid file name: " + c.path + ".")
                    << route.name << ": " << c.what;
            }
            EXPECT_EQ(fileText(outside), "the user's own file") << route.name << ": " << c.what;
            EXPECT_TRUE(fs::is_symlink(folder / "link.txt")) << route.name << ": " << c.what;
            EXPECT_TRUE(fs::is_empty(folder / "a folder")) << route.name << ": " << c.what;
            EXPECT_FALSE(fs::exists(fs::current_path() / "relative.txt")) << route.name << ": " << c.what;
        }
    }
}
