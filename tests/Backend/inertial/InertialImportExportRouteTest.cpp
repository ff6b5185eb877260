// "importExportConfig": the exported document against the device it came from, a name taken as typed, the
// refusals of a path the save dialog did not return and of an unwritable folder, a table of damaged imports
// that send nothing, and a round trip from one simulated device to another.
#include "InertialRouteFixture.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <ctime>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// The body of an export: the target path, then three numbers for the program's version. The 5 in
// the middle is what the export test finds again as the minor version in the document.
Xdr exportRequest(const std::string& path)
{
    Xdr body;
    body.writeString(path);
    for (const std::uint32_t part : {2u, 5u, 7u})
        body.writeUint(part);
    return body;
}

// Command id -> packet texts, as the page takes them from a document.
using Table = std::vector<std::pair<std::uint32_t, std::vector<std::string>>>;

// The body of an import: the number of entries, then for each its command, its packet count and
// the packets. The table is a vector of pairs and not a map so that the order is kept and a test
// can list the same command twice.
Xdr importRequest(const Table& table)
{
    Xdr body;
    body.writeUint(static_cast<std::uint32_t>(table.size()));
    for (const auto& [id, packets] : table)
    {
        body.writeUint(id);
        body.writeUint(static_cast<std::uint32_t>(packets.size()));
        for (const std::string& packet : packets)
            body.writeString(packet);
    }
    return body;
}

// Command id -> accepted (or read), in reply order.
std::vector<std::pair<std::uint32_t, bool>> flagsOf(Xdr reply)
{
    // The count sizes the vector, and the loop then fills the pairs through references, the number
    // before its flag as they stand in the reply.
    std::vector<std::pair<std::uint32_t, bool>> flags(reply.readUint());
    for (auto& [id, flag] : flags)
    {
        id = reply.readUint();
        flag = reply.readBool();
    }
    reply.readEnd();
    return flags;
}

// Turns an exported state back into the table an import sends, in the document's order. A setting
// that could not be read has no packets and goes along as an entry with an empty list.
Table tableOf(const boost::json::object& state)
{
    Table table;
    for (const auto& member : state)
    {
        std::vector<std::string> packets;
        for (const boost::json::value& packet : member.value().at("commands").as_array())
            packets.emplace_back(packet.as_string());
        // Member names are hexadecimal without a prefix, hence base 16: "0C0F" becomes 0x0C0F.
        table.emplace_back(std::stoul(std::string(member.key()), nullptr, 16), packets);
    }
    return table;
}

// Appends the two-byte Fletcher checksum of a packet given as hex digits. The first sum adds the
// bytes, the second adds up the first sums, both modulo 256: for "7565" the first is DA, the
// second 75 + DA = 14F, cut to 4F, so the result is "7565DA4F". The text must have an even number
// of digits and no spaces.
std::string withChecksum(const std::string& text)
{
    std::uint8_t a = 0, b = 0;
    for (std::size_t at = 0; at < text.size(); at += 2)
    {
        a = static_cast<std::uint8_t>(a + std::stoul(text.substr(at, 2), nullptr, 16));
        b = static_cast<std::uint8_t>(b + a);
    }
    char sum[8];
    std::snprintf(sum, sizeof sum, "%02X%02X", a, b);
    return text + sum;
}

// Adds the export step that most tests here begin with: choose a file, export into it and read it
// back as JSON.
class InertialImportExportTest : public InertialRouteTest
{
protected:
    boost::json::object exportOf(Device& device, const std::string& file,
                                 std::vector<std::pair<std::uint32_t, bool>>* flags = nullptr)
    {
        // The path has to be chosen before the request, since the route refuses to write to one
        // the save dialog did not return.
        const fs::path path = choose(folder / file);
        const auto read =
            flagsOf(callXdr(*device.sensor, "POST", "importExportConfig", "", exportRequest(path.string())));
        // The per-setting flags are handed out only on request; most callers need just the
        // document.
        if (flags)
            *flags = read;
        return boost::json::parse(fileText(path)).as_object();
    }
};

// Checks the document's three parts and compares its state entry by entry with the flags in the
// reply. One setting is refused on purpose, to see that it is kept with an empty packet list and a
// false flag.
TEST_F(InertialImportExportTest, ExportWritesEverySettingAsPackets)
{
    // A setting the device refuses to read keeps its member.
    Device device = connect("export", {"--nack", "0x0D10:3"});
    std::vector<std::pair<std::uint32_t, bool>> flags;
    // Taken before the export and later compared with the creation date in UTC, down to the hour.
    const std::time_t before = std::time(nullptr);
    const boost::json::object document = exportOf(device, "export.json", &flags);

    std::vector<std::string> members;
    for (const auto& member : document)
        members.emplace_back(member.key());
    // A vector is compared, so the order of the members counts as well as their names.
    EXPECT_EQ(members, (std::vector<std::string>{"document", "device", "state"}));
    const boost::json::object& about = document.at("document").as_object();
    EXPECT_EQ(about.at("version").as_int64(), 1);
    EXPECT_EQ(about.at("quennixVersion").at("minor").as_int64(), 5);
    std::tm utc{};
    gmtime_r(&before, &utc);
    char hour[16];
    std::strftime(hour, sizeof hour, "%Y-%m-%d %H", &utc);
    EXPECT_TRUE(std::string(about.at("dateCreated").as_string()).starts_with(hour)) << about.at("dateCreated");
    EXPECT_EQ(document.at("device").at("serialNumber").as_string(), device.sensor->readDeviceInfo().serialNumber);

    const boost::json::object& state = document.at("state").as_object();
    // Fatal, because the loop walks both lists with one index and would otherwise run past the
    // flags.
    ASSERT_EQ(state.size(), flags.size());
    std::size_t at = 0;
    for (const auto& member : state)
    {
        char key[8];
        // The n-th member must belong to the n-th flag, with its command as four upper-case
        // digits: 0x0D10 is "0D10".
        std::snprintf(key, sizeof key, "%04X", flags[at].first);
        EXPECT_EQ(member.key(), key);
        EXPECT_FALSE(member.value().at("name").as_string().empty());
        for (const boost::json::value& packet : member.value().at("commands").as_array())
        {
            const std::string text(packet.as_string());
            // Packets are stored whole, starting with the sync bytes 75 65, in upper-case hex
            // without spaces.
            EXPECT_TRUE(text.starts_with("7565")) << key;
            EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
        }
        ++at;
    }
    ASSERT_TRUE(state.contains("0C0F"));
    EXPECT_FALSE(state.at("0C0F").at("commands").as_array().empty());
    ASSERT_TRUE(state.contains("0D10"));
    EXPECT_TRUE(state.at("0D10").at("commands").as_array().empty());
    EXPECT_TRUE(std::find(flags.begin(), flags.end(), std::pair<std::uint32_t, bool>{0x0D10, false}) != flags.end());
}

// Four paths: one never chosen, one chosen with an odd name, one beside a chosen file, and one
// chosen in a folder that does not exist. Only the second may be written, and the refusals must
// name the path.
TEST_F(InertialImportExportTest, ExportWritesOnlyWhereTheUserChose)
{
    Device device = connect("export-refused");
    const fs::path notChosen = folder / "not-chosen.json";
    EXPECT_EQ(errorOf(*device.sensor, "POST", "importExportConfig", "", exportRequest(notChosen.string())),
              "500-001 Unknown Error Occurred: Failed to write file: " + notChosen.string() + ".");
    EXPECT_FALSE(fs::exists(notChosen));
    // The name as the user typed it, whatever its extension; beside a chosen file only its settings document.
    const fs::path typed = choose(folder / "IMU_6284.00009");
    callXdr(*device.sensor, "POST", "importExportConfig", "", exportRequest(typed.string()));
    EXPECT_TRUE(boost::json::parse(fileText(typed)).as_object().contains("state"));
    // Choosing recording.bin does not open up recording.txt, although the two differ only in their
    // extension.
    choose(folder / "recording.bin");
    const fs::path beside = folder / "recording.txt";
    EXPECT_EQ(errorOf(*device.sensor, "POST", "importExportConfig", "", exportRequest(beside.string())),
              "500-001 Unknown Error Occurred: Failed to write file: " + beside.string() + ".");
    EXPECT_FALSE(fs::exists(beside));

    // A folder that is not there cannot take the file, whoever runs the program.
    const fs::path inMissing = choose(folder / "missing" / "settings.json");
    EXPECT_EQ(errorOf(*device.sensor, "POST", "importExportConfig", "", exportRequest(inMissing.string())),
              "500-001 Unknown Error Occurred: Failed to write file: " + inMissing.string() + ".");
    // The refused export must not have created the folder either.
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

// Each row spoils one thing about a packet that the device itself exported, so the refusal can be
// put down to that one fault. The error has to give the reason and the command, and the device
// must not have received anything.
TEST_F(InertialImportExportTest, DamagedImportsSendNothing)
{
    Device device = connect("import-refused");
    const boost::json::object document = exportOf(device, "source.json");
    const boost::json::object& state = document.at("state").as_object();
    ASSERT_TRUE(state.contains("0C0F"));
    const std::string good(state.at("0C0F").at("commands").as_array().at(0).as_string());
    // The same packet with a byte changed and its checksum made right again.
    auto rebuilt = [&good](std::size_t byte, const char* value)
    {
        // Drops the last four digits, the two checksum bytes, which are computed again after the
        // change. A byte is two digits, so byte 3 starts at digit 6.
        std::string text = good.substr(0, good.size() - 4);
        text.replace(2 * byte, 2, value);
        return withChecksum(text);
    };
    // Replaces the last digit by one that is certain to differ, leaving the rest of the packet
    // intact.
    std::string wrongSum = good;
    wrongSum.back() = wrongSum.back() == '0' ? '1' : '0';

    struct Row
    {
        const char* name;
        Table table;
        std::string reason;
    };
    // The rebuilt rows show the packet's layout: byte 0 is the first sync byte, byte 3 the payload
    // length and byte 6 the selector, where 02 asks for a read. Their checksums are right, so the
    // checksum test cannot refuse them first. The 0x0101 row is a well-formed packet, refused just
    // because its command is not a setting.
    const Row rows[] = {
        {"odd length", {{0x0C0F, {good + "0"}}}, "odd length"},
        {"non-hex pair", {{0x0C0F, {good.substr(0, 8) + "ZZ" + good.substr(10)}}}, "non-hexadecimal pair"},
        {"wrong checksum", {{0x0C0F, {wrongSum}}}, "wrong checksum"},
        {"wrong sync", {{0x0C0F, {rebuilt(0, "76")}}}, "sync"},
        {"wrong length", {{0x0C0F, {rebuilt(3, "01")}}}, "length"},
        {"field of another member", {{0x0C0E, {good}}}, "another command"},
        {"read selector", {{0x0C0F, {rebuilt(6, "02")}}}, "does not write"},
        {"listed twice", {{0x0C0F, {good}}, {0x0C0F, {good}}}, "listed twice"},
        {"not listed by the device", {{0x0DFE, {good}}}, "does not list"},
        {"never exported", {{0x0101, {withChecksum("75650103030101")}}}, "not a setting"},
        {"too many packets", {{0x0C0F, std::vector<std::string>(256, good)}}, "packets in all"},
    };
    // The settings are dumped before the log is counted, and below the log is compared before the
    // second dump. Whatever a dump might add to the log thus stays out of the comparison.
    const std::map<std::string, std::string> settings = dumpOf(device);
    const std::size_t logged = commandLog(device).size();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string error = errorOf(*device.sensor, "PUT", "importExportConfig", "", importRequest(row.table));
        EXPECT_TRUE(error.starts_with("400-007")) << error;
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        EXPECT_NE(error.find("command 0x"), std::string::npos) << error;
    }
    EXPECT_EQ(commandLog(device).size(), logged);
    EXPECT_EQ(dumpOf(device), settings);
}

// Exports from a device with changed values, imports into one without them, and compares the two
// by their raw settings, by a second export, by the order of the commands sent and by the stored
// baud rate.
TEST_F(InertialImportExportTest, RoundTripCarriesEverySettingToAnotherDevice)
{
    Device source = connect("round-a", {"--second-values"});
    Device target = connect("round-b");
    // A port-1 rate of its own, which the target's connection and its record must follow.
    Xdr rate;
    // Differs from the 115200 that the other baud test finds in the database for an unchanged
    // connection, so a rate that was not followed shows up.
    rate.writeUint(std::uint32_t{230400});
    rate.writeBool(false);
    callRaw(*source.sensor, "POST", "uartBaudRate", "", rate);

    const boost::json::object exported = exportOf(source, "a.json");
    const Table table = tableOf(exported.at("state").as_object());
    // Where the log stood before the import; earlier commands, such as those sent on connecting,
    // are left out of the order check.
    const std::size_t logStart = commandLog(target).size();
    const auto accepted = flagsOf(callXdr(*target.sensor, "PUT", "importExportConfig", "", importRequest(table)));
    ASSERT_EQ(accepted.size(), table.size());
    for (std::size_t at = 0; at < table.size(); ++at)
    {
        EXPECT_EQ(accepted[at].first, table[at].first);
        EXPECT_TRUE(accepted[at].second) << table[at].first;
    }

    // Every exported setting is now the target's as it was the source's.
    std::set<std::string> exportedIds;
    for (const auto& entry : table)
    {
        char id[8];
        // Lower-case here, unlike the document's member names, because the ids are matched against
        // the first four characters of the dump's keys.
        std::snprintf(id, sizeof id, "%04x", entry.first);
        exportedIds.insert(id);
    }
    const auto sourceSettings = dumpOf(source);
    const auto targetSettings = dumpOf(target);
    std::size_t compared = 0;
    // Settings that were not exported are skipped, since they may well differ between the devices.
    // One the target lacks is compared as "(none)", which fails with its key.
    for (const auto& [key, bytes] : sourceSettings)
        if (exportedIds.count(key.substr(0, 4)))
        {
            ++compared;
            EXPECT_EQ(targetSettings.count(key) ? targetSettings.at(key) : "(none)", bytes) << key;
        }
    // Guards against a change in the key format that would leave nothing to compare and let the
    // loop pass.
    EXPECT_GT(compared, 20u);
    EXPECT_EQ(exportOf(target, "b.json").at("state"), exported.at("state"));

    // The baud commands went last, the port speed first.
    std::vector<std::string> sets;
    const std::vector<std::string> log = commandLog(target);
    // Takes the command out of each logged packet: characters 6 and 7 are the descriptor set, 15
    // and 16 the field. "75 65 01 08 08 09" gives "0109".
    for (std::size_t at = logStart; at < log.size(); ++at)
        if (log[at].starts_with("75 65"))
            sets.push_back(log[at].substr(6, 2) + log[at].substr(15, 2));
    const auto portSpeed = std::find(sets.begin(), sets.end(), "0109");
    // Fatal, because without a port speed command the loop below would run over the whole list and
    // prove nothing about the order.
    ASSERT_NE(portSpeed, sets.end());
    // 0C40 must not come before the port speed; the loop stops at the first 0109.
    for (auto it = sets.begin(); it != portSpeed; ++it)
        EXPECT_NE(*it, "0C40");
    EXPECT_EQ(query("SELECT comBaudRate FROM connections INNER JOIN sensors ON connections.connection_id = "
                    "sensors.connection_id WHERE sensors.name = 'round-b'"),
              "230400");
}

// An entry whose result cannot be confirmed is reported as refused, but must not drag down the
// entry beside it.
TEST_F(InertialImportExportTest, AFailedBaudReadBackRefusesOnlyThatEntry)
{
    Device source = connect("readback-a", {"--second-values"});
    // The new port speed takes, but the device will not tell it afterwards.
    Device target = connect("readback-b", {"--nack-read", "0x0109:3"});
    const boost::json::object exported = exportOf(source, "readback.json");
    // Cut down to two entries: the port speed, whose read-back fails, and 0x0D10 as an ordinary
    // setting to compare with.
    Table table;
    for (const auto& entry : tableOf(exported.at("state").as_object()))
        if (entry.first == 0x0109 || entry.first == 0x0D10)
            table.push_back(entry);
    // Makes sure the export held both commands, as the filter would silently drop a missing one.
    ASSERT_EQ(table.size(), 2u);

    const auto accepted = flagsOf(callXdr(*target.sensor, "PUT", "importExportConfig", "", importRequest(table)));
    // Put into a map so that the check does not depend on the order of the reply.
    const std::map<std::uint32_t, bool> flags(accepted.begin(), accepted.end());
    EXPECT_EQ(flags, (std::map<std::uint32_t, bool>{{0x0109, false}, {0x0D10, true}}));
    // The connection keeps the rate it knows.
    EXPECT_EQ(query("SELECT comBaudRate FROM connections INNER JOIN sensors ON connections.connection_id = "
                    "sensors.connection_id WHERE sensors.name = 'readback-b'"),
              "115200");
    // The other setting took all the same.
    const auto sourceSettings = dumpOf(source);
    const auto targetSettings = dumpOf(target);
    std::size_t compared = 0;
    // Only the keys of 0x0D10 are compared, since the port speed was reported as refused.
    for (const auto& [key, bytes] : sourceSettings)
        if (key.starts_with("0d10"))
        {
            ++compared;
            EXPECT_EQ(targetSettings.count(key) ? targetSettings.at(key) : "(none)", bytes) << key;
        }
    // Without this the test would also pass if no key began with 0d10.
    EXPECT_GT(compared, 0u);
}

} // namespace
