// The repository singleton initialised in a data repository of the test's own, with what the device tests
// read back: rows of dataRepo.db as text and the activity reply as text entries.
#pragma once

#include "Backend/repository/DeviceRepo.h"
#include "Backend/support/DesktopStandIns.h"
#include "Backend/support/RouteTesting.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Quennix::testing
{

// The activity reply's fifteen lists, each entry its fields joined by ",": strings as they are, 4-byte
// items as unsigned numbers.
struct Activity
{
    enum List
    {
        newBaseStations = 0,
        newWirelessSensors,
        newInertialSensors,
        newDisplacementSensors,
        newRTKDevices,
        newChannels,
        newStreams,
        nodeDiscoveries,
        activeSensors,
        activeChannels,
        connectionEvents,
        firstDataEvents,
        lowBatterySensors,
        recordingBinarySensors,
        streamingRTKCorrectionsSensors,
    };

    std::vector<std::string> lists[15];

    const std::vector<std::string>& operator[](List list) const { return lists[list]; }
};

inline Activity readActivity(ActivityStore& store)
{
    static const char* const layouts[15] = {"sssss", "sssss", "ssss",  "ssss", "ssss", "ssss",    "sss",    "ssuus",
                                            "ssus",  "ss",    "ussuu", "sss",  "ssus", "suusuus", "ssuuuus"};
    ApiCallHandler::ResponseBody body;
    store.writeXdr(body);
    Xdr reply(std::vector<Xdr::Bytes>{Xdr::Bytes(body)});
    Activity activity;
    for (int list = 0; list < 15; ++list)
        for (std::uint32_t n = reply.readUint(); n > 0; --n)
        {
            std::string entry;
            for (const char* field = layouts[list]; *field != 0; ++field)
                entry += (field == layouts[list] ? "" : ",") +
                         (*field == 's' ? reply.readString() : std::to_string(reply.readUint()));
            activity.lists[list].push_back(entry);
        }
    EXPECT_TRUE(reply.empty());
    return activity;
}

using testsupport::eventually;

class DevicesTest : public RepositoryTest
{
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        call("POST", "devices/local/init");
        ASSERT_TRUE(waitForInit());
        // What the initialisation announced is not the test's.
        readActivity(repo().activityStore());
    }

    static DeviceRepo& repo() { return DeviceRepo::instance(); }

    // The rows of a query, columns joined by ",", rows by "|", NULL as "NULL".
    static std::string query(const std::string& sql)
    {
        std::lock_guard lock(repo().dbLock());
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(repo().database().handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error("bad test query: " + sql);
        std::string text;
        for (bool first = true; sqlite3_step(statement) == SQLITE_ROW; first = false)
        {
            text += first ? "" : "|";
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
            {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                text += (column ? "," : "") + std::string(value ? value : "NULL");
            }
        }
        sqlite3_finalize(statement);
        return text;
    }
    static void execute(const std::string& sql)
    {
        std::lock_guard lock(repo().dbLock());
        repo().database().exec(sql);
    }

    static Activity activity() { return readActivity(repo().activityStore()); }

    // What was written into `written`, ready to be read.
    static Xdr readBack(const Xdr& written) { return Xdr(std::vector<Xdr::Bytes>{Xdr::Bytes(written)}); }

    // A path the save dialog returned in this run, as the page gets it before it starts a recording.
    fs::path chosenPath(const std::string& file) { return choose(home() / (name + "-" + file)); }
    // The path, returned by the save dialog as if the user had chosen it.
    fs::path choose(const fs::path& path)
    {
        const std::string file = path.filename().string();
        DesktopStandIns standIns(home() / (name + "-bin"));
        standIns.add("zenity");
        standIns.answer(path.string(), 0);
        Xdr request;
        // No default extension: the path comes back as it was given.
        for (const char* text : {"Record Binary", "Save", file.c_str(), ""})
            request.writeString(text);
        request.writeUint(1);
        request.writeString("Binary files");
        request.writeString("*.bin");
        request.writeUint(1);
        call("PUT", "fileSaveDialog", request);
        return path;
    }

    // The repository of this test closed and opened again, as after a restart of the program.
    static void restart()
    {
        repo().shutdown();
        call("POST", "devices/local/init");
        ASSERT_TRUE(waitForInit());
    }
};

// The repository with one wireless node, "4321" behind base station "base-9", as its first sweep makes it.
class WirelessNodeTest : public DevicesTest
{
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        repo().newWirelessSensor(4321, 1, "base-9");
        node = repo().findWirelessSensor("4321");
        activity();
    }

    std::shared_ptr<WirelessSensor> node;
};

} // namespace Quennix::testing
