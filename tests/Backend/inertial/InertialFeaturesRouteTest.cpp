// "features" and "eventFeatures" against simulated devices of several models: every item read in the
// page's order up to the last byte, the per-model rules, and what a device lacking a command reports.
#include "InertialRouteFixture.h"
#include "support/BuildPaths.h"

#include "Backend/StartupTables.h"
#include "Backend/inertial/InertialRoutes.h"
#include "support/LogRecorder.h"

#include "vexa/core/ModelNumbers.h"
#include "vexa/inertial/GyxModel.h"

#include <cstdlib>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// A list is a count followed by that many numbers. A count of 0 consumes just the count and gives
// an empty vector, so callers can drop the result and use the call merely to step over a list.
std::vector<std::uint32_t> readList(Xdr& in)
{
    // The parentheses matter: they size the vector by the count read, while braces would make a
    // one-element vector holding the count itself.
    std::vector<std::uint32_t> values(in.readUint());
    for (std::uint32_t& value : values)
        value = in.readUint();
    return values;
}

// Where each item of a reply ends, as byte offsets: the reader takes the bytes from the back of the buffer.
struct ItemEnds
{
    // The size of the reply before the first read; every offset in ends is counted from it, so it
    // has to be set before anything is taken from the reader.
    std::size_t total;
    std::vector<std::size_t> ends;
    // What the reader still holds is subtracted from the total: with a reply of 40 bytes and 12
    // left, the item just read ended at offset 28. Call it right after the last field of an item,
    // since a late or missing call moves bytes into the neighbouring item.
    void mark(const Xdr& in) { ends.push_back(total - in.size()); }
};

// The reply of "features" as the page's parser reads it; the reply must end after item 25.
struct Features
{
    // Filled from in.size() in the initialiser list, before the constructor's body reads its first
    // number.
    ItemEnds items;
    std::vector<std::uint32_t> dataClasses;
    // Summed over all data classes, not kept per class.
    std::size_t sampleRates = 0;
    std::vector<std::uint32_t> commands;
    std::vector<std::string> receivers;
    // The fifth item, kept in reply order because the tests compare its beginning with the model's
    // expected start.
    std::vector<std::uint32_t> aidingSummary;
    std::uint32_t headingUpdateCount = 0;
    std::uint32_t alignmentMethods = 0;
    bool firmwareUpgrade = false;
    // Stays 0 when the reply lists no pins, because the number is then left out of the reply
    // altogether.
    std::uint32_t physicalPins = 0;
    std::map<std::uint32_t, std::uint32_t> pins; // id -> physical pin
    // Items 17 to 19, three lists that the model test expects to be equal.
    std::vector<std::vector<std::uint32_t>> geographic;
    std::uint32_t maxNmea = 0;
    // Every source is followed by a comma, so a row of type 1 with sources 3 and 4 and a talker
    // reads "1:3,4,:talker", and one with no talker ends in ":-".
    std::vector<std::string> nmea; // "type:sources:talker"
    bool nmeaInput = false;

    // Reads strictly front to back with no tags to resynchronise on, so one field too many or too
    // few shifts all that follows. Values no test looks at are still read, just to reach the next
    // item. The reader is taken by value, so parsing uses up this copy and not the caller's.
    explicit Features(Xdr in) : items{in.size(), {}}
    {
        // The count is read once, in the loop's initialiser. A data class is its number, its rates
        // as pairs, then a list that may not be empty; all classes together form item 1.
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            dataClasses.push_back(in.readUint());
            // The step counts the rate into the total as well as counting down, so the body has
            // just the pair to skip.
            for (std::uint32_t rates = in.readUint(); rates > 0; --rates, ++sampleRates)
            {
                in.readUint();
                in.readUint();
            }
            // The read inside the check is needed to move on to the next class. It is EXPECT
            // because googletest's fatal assertions cannot be used in a constructor.
            EXPECT_FALSE(readList(in).empty());
        }
        items.mark(in);
        commands = readList(in);
        items.mark(in);
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            // Number and target get statements of their own: C++ does not fix the order in which
            // the operands of a chain of + are evaluated, so three reads in one expression could
            // come out swapped.
            const std::uint32_t id = in.readUint();
            const std::uint32_t target = in.readUint();
            receivers.push_back(std::to_string(id) + ":" + std::to_string(target) + ":" + in.readString());
        }
        items.mark(in);
        readList(in);
        items.mark(in);
        aidingSummary = readList(in);
        items.mark(in);
        readList(in);
        items.mark(in);
        headingUpdateCount = in.readUint();
        // Three flags per option: a count of 2 is followed by 6 flags, a count of 0 by none.
        for (std::uint32_t n = 0; n < 3 * headingUpdateCount; ++n)
            in.readBool();
        items.mark(in);
        alignmentMethods = in.readUint();
        items.mark(in);
        // Seven flags share one item, so the mark comes after the loop and not inside it.
        for (int flag = 0; flag < 7; ++flag)
            in.readBool();
        items.mark(in);
        // Here each list is an item of its own, 10 to 12, so the mark is inside the loop.
        for (int list = 0; list < 3; ++list)
        {
            readList(in);
            items.mark(in);
        }
        firmwareUpgrade = in.readBool();
        items.mark(in);
        // Item 14 opens with the number of pins. The connector's physical pin count follows only
        // if that is above 0; reading it for a device without pins would swallow the start of item
        // 15.
        const std::uint32_t pinCount = in.readUint();
        if (pinCount > 0)
            physicalPins = in.readUint();
        for (std::uint32_t n = 0; n < pinCount; ++n)
        {
            const std::uint32_t id = in.readUint();
            pins[id] = in.readUint();
            // Under a pin come its features, under a feature its behaviors, and under a behavior a
            // number and a list. Nothing is kept, but all levels must be walked to find the next
            // pin.
            for (std::uint32_t features = in.readUint(); features > 0; --features)
            {
                in.readUint();
                for (std::uint32_t behaviors = in.readUint(); behaviors > 0; --behaviors)
                {
                    in.readUint();
                    readList(in);
                }
            }
        }
        items.mark(in);
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            in.readUint();
            in.readUint();
        }
        items.mark(in);
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            in.readUint();
            // A range is a whole number followed by a float, so the two reads need their own types
            // and this order.
            for (std::uint32_t ranges = in.readUint(); ranges > 0; --ranges)
            {
                in.readUint();
                in.readFloat();
            }
        }
        items.mark(in);
        for (int list = 0; list < 3; ++list)
        {
            geographic.push_back(readList(in));
            items.mark(in);
        }
        in.readBool();
        items.mark(in);
        readList(in);
        items.mark(in);
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            in.readUint();
            readList(in);
        }
        items.mark(in);
        // The maximum and the rows after it are one item, the 23rd, which is why no mark stands
        // between them.
        maxNmea = in.readUint();
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            // The type starts the text and the sources are appended as they are read. The talker
            // flag comes last in the row, so it can be read only after the whole source list.
            std::string row = std::to_string(in.readUint()) + ":";
            for (const std::uint32_t source : readList(in))
                row += std::to_string(source) + ",";
            nmea.push_back(row + (in.readBool() ? ":talker" : ":-"));
        }
        items.mark(in);
        nmeaInput = in.readBool();
        items.mark(in);
        in.readUint();
        items.mark(in);
        in.readEnd();
    }
};

std::string modelText(std::uint32_t value)
{
    return vexa::formatModelNumber(value);
}

// What one model must report; the pin count, the pin map, the start of the aiding summary and the
// NMEA input flag are what differ between models.
struct ModelRow
{
    // Empty stands for a model the program does not know; the test then connects by a model number
    // instead of a name.
    std::string model;
    std::uint32_t physicalPins; // 0: no GPIO pins
    std::map<std::uint32_t, std::uint32_t> pins;
    // The fixed beginning of the summary. What comes after it depends on the device and is checked
    // only for its range.
    std::vector<std::uint32_t> aidingSummaryStart;
    bool nmeaInput;
};

TEST_F(InertialRouteTest, FeaturesFollowTheModelRules)
{
    // The short summary leaves out 2 and 6. Going by the table, the model with gnss in its name
    // takes the long one although it also ends in ins, so the suffix alone does not decide.
    const std::vector<std::uint32_t> insSummary{1, 3, 4, 5};
    const std::vector<std::uint32_t> otherSummary{1, 2, 3, 4, 5, 6};
    const ModelRow rows[] = {
        {"model_opx_ey7", 9, {{1, 7}, {2, 9}, {3, 7}, {4, 9}}, otherSummary, false},
        {"model_opx_jp7_ins", 9, {{1, 7}, {2, 9}}, insSummary, true},
        {"model_opx_pw7_ins", 10, {{1, 7}, {2, 9}, {3, 6}, {4, 10}}, insSummary, true},
        {"model_opx_pw7_gnss_ins", 10, {{1, 7}, {2, 9}, {3, 6}, {4, 10}}, otherSummary, false},
        {"", 0, {}, otherSummary, false},
    };
    for (const ModelRow& row : rows)
    {
        SCOPED_TRACE(row.model.empty() ? "unknown model" : row.model);
        // The name is different in each row, so the devices of this loop do not share one:
        // "features-unknown" for the empty model, otherwise "features-" and the model.
        const std::string name = "features-" + (row.model.empty() ? std::string("unknown") : row.model);
        Device device = connect(name, row.model.empty() ? std::vector<std::string>{"--model-number", "9990-0001"}
                                                        : std::vector<std::string>{"--model", row.model});
        // Building Features already checks the layout; the lines below look at values.
        const Features features(callXdr(*device.sensor, "GET", "features"));
        EXPECT_FALSE(features.dataClasses.empty());
        EXPECT_GT(features.sampleRates, 0u);
        EXPECT_EQ(features.receivers.size(), 2u);
        EXPECT_EQ(features.physicalPins, row.physicalPins);
        EXPECT_EQ(features.pins, row.pins);
        EXPECT_EQ(std::vector<std::uint32_t>(features.aidingSummary.begin(),
                                             features.aidingSummary.begin() + row.aidingSummaryStart.size()),
                  row.aidingSummaryStart);
        // Past the fixed 4 or 6 entries the summary may hold just values from 0x20 up, so a small
        // code in that part means the model's rule was not followed.
        for (std::size_t at = row.aidingSummaryStart.size(); at < features.aidingSummary.size(); ++at)
            EXPECT_GE(features.aidingSummary[at], 0x20u);
        EXPECT_EQ(features.nmeaInput, row.nmeaInput);
        EXPECT_EQ(features.geographic[0], features.geographic[1]);
        EXPECT_EQ(features.geographic[0], features.geographic[2]);
        EXPECT_EQ(features.maxNmea, 40u);
        // Fatal, because the loop below indexes nine rows.
        ASSERT_EQ(features.nmea.size(), 9u);
        // The colon belongs to the prefix: without it the expected "1" would also match a row of
        // type 129 or 130.
        const std::string types[] = {"1:", "2:", "3:", "4:", "5:", "6:", "7:", "129:", "130:"};
        for (std::size_t at = 0; at < 9; ++at)
        {
            EXPECT_TRUE(features.nmea[at].starts_with(types[at])) << features.nmea[at];
            // Positions 2, 7 and 8 are the types 3, 129 and 130, the rows that have no talker.
            const bool talker = at != 2 && at != 7 && at != 8;
            EXPECT_TRUE(features.nmea[at].ends_with(talker ? ":talker" : ":-")) << features.nmea[at];
        }
        // A model the upgrade tables do not know cannot be upgraded.
        EXPECT_EQ(features.firmwareUpgrade, !row.model.empty());
    }
}

// Missing commands must leave their own items empty and the others as they were, with the reply
// still readable to its end. 0x0D18 is the heading-update control and 0x0D52 the filter
// initialisation; both are absent, while 0x0E01, the receiver read, exists but is refused.
TEST_F(InertialRouteTest, FeaturesOfDevicesLackingCommands)
{
    // Without heading-update control the single option has no source: an empty list.
    Device plain = connect("features-lacking",
                           {"--model", "model_opx_pw7_ins", "--without", "0x0D18,0x0D52", "--nack", "0x0E01:3"});
    const Features features(callXdr(*plain.sensor, "GET", "features"));
    EXPECT_EQ(features.headingUpdateCount, 0u);
    EXPECT_EQ(features.alignmentMethods, 0u);
    EXPECT_TRUE(features.receivers.empty());
    EXPECT_EQ(features.physicalPins, 10u);

    // The same model with all its commands. It shows that the zeros above come from the missing
    // commands and not from the model.
    Device full = connect("features-full", {"--model", "model_opx_pw7_ins"});
    const Features fullFeatures(callXdr(*full.sensor, "GET", "features"));
    EXPECT_GT(fullFeatures.headingUpdateCount, 1u);
    EXPECT_NE(fullFeatures.alignmentMethods, 0u);
    // Only the receivers item differs from the full device's: the rest of the reply is unchanged.
    EXPECT_EQ(features.nmea, fullFeatures.nmea);
    EXPECT_EQ(features.pins, fullFeatures.pins);
}

// The device is named by its number here, and firmwareUpgrade must be false although the model is
// one the library has a constant for.
TEST_F(InertialRouteTest, TheSpecialCustomModelCannotBeUpgraded)
{
    Device device = connect("features-custom", {"--model-number", modelText(vexa::GyxModels::specialCustomModel)});
    EXPECT_FALSE(Features(callXdr(*device.sensor, "GET", "features")).firmwareUpgrade);
}

// The wrong method is tried while the device is connected, so the 405 cannot be mistaken for a
// connection error. The disconnect then has to come before the second loop, where the allowed
// method must answer 503.
TEST_F(InertialRouteTest, FeaturesRoutesAnswerGetOnly)
{
    Device device = connect("features-methods");
    for (const char* path : {"features", "eventFeatures"})
        EXPECT_TRUE(errorOf(*device.sensor, "POST", path).starts_with("405-001")) << path;
    device.sensor->disconnect(true);
    for (const char* path : {"features", "eventFeatures"})
        EXPECT_TRUE(errorOf(*device.sensor, "GET", path).starts_with("503-001")) << path;
}

// "eventFeatures" read as the page reads it: support words low byte (type) then high byte (instances).
struct EventFeatures
{
    ItemEnds items;
    std::uint32_t maxTriggers = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> triggers;
    std::uint32_t maxActions = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> actions;
    // Data class, then field, then the pairs of qualifier and unit in reply order. The maps sort
    // classes and fields, so their order in the reply is not kept.
    std::map<std::uint32_t, std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>>> data;

    // Five items: the trigger maximum, the triggers, the action maximum, the actions and the data
    // sources. As in Features the reads have no tags to go by, so their order is the format.
    explicit EventFeatures(Xdr in) : items{in.size(), {}}
    {
        maxTriggers = in.readUint();
        items.mark(in);
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            // Read ahead of the call because the order in which function arguments are evaluated
            // is unspecified; two reads inside emplace_back could swap type and instances.
            const std::uint32_t type = in.readUint();
            triggers.emplace_back(type, in.readUint());
        }
        items.mark(in);
        maxActions = in.readUint();
        items.mark(in);
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            const std::uint32_t type = in.readUint();
            actions.emplace_back(type, in.readUint());
        }
        items.mark(in);
        for (std::uint32_t classes = in.readUint(); classes > 0; --classes)
        {
            // Indexing creates the entry even if the class turns out to have no fields. A class
            // listed twice would be merged into one entry.
            auto& fields = data[in.readUint()];
            for (std::uint32_t n = in.readUint(); n > 0; --n)
            {
                auto& qualifiers = fields[in.readUint()];
                for (std::uint32_t q = in.readUint(); q > 0; --q)
                {
                    const std::uint32_t qualifier = in.readUint();
                    qualifiers.emplace_back(qualifier, in.readUint());
                }
            }
        }
        items.mark(in);
        in.readEnd();
    }
};

TEST_F(InertialRouteTest, EventFeaturesOfTriggersActionsAndDataSources)
{
    Device device = connect("events", {"--model", "model_opx_pw7_ins"});
    const EventFeatures features(callXdr(*device.sensor, "GET", "eventFeatures"));
    EXPECT_GT(features.maxTriggers, 0u);
    // Stops the test on an empty list, for which the loop below would check nothing.
    ASSERT_FALSE(features.triggers.empty());
    EXPECT_GT(features.maxActions, 0u);
    ASSERT_FALSE(features.actions.empty());
    // Types are small codes, instance counts at most the maximum: the bytes are not swapped.
    for (const auto& [type, instances] : features.triggers)
    {
        EXPECT_LE(type, 8u);
        EXPECT_LE(instances, features.maxTriggers);
    }
    ASSERT_FALSE(features.data.empty());
    // A qualifier without a unit is allowed, so the test asks just that at least one unit in the
    // whole reply is not 0.
    bool someUnit = false;
    for (const auto& [dataClass, fields] : features.data)
        for (const auto& [field, qualifiers] : fields)
        {
            // A field's number carries its class in the high byte: field 0x8204 belongs under
            // class 0x82. This catches fields filed under the wrong class.
            EXPECT_EQ(field >> 8, dataClass);
            EXPECT_FALSE(qualifiers.empty());
            for (const auto& [qualifier, unit] : qualifiers)
                someUnit = someUnit || unit != 0;
        }
    EXPECT_TRUE(someUnit);

    // One command is absent and another refused, yet the reply must keep all five items, with
    // zeros for maxima and counts; the parser could not read a shortened one.
    Device lacking =
        connect("events-lacking", {"--model", "model_opx_pw7_ins", "--without", "0x0C2E", "--nack", "0x0C2A:3"});
    const EventFeatures none(callXdr(*lacking.sensor, "GET", "eventFeatures"));
    EXPECT_EQ(none.maxTriggers, 0u);
    EXPECT_TRUE(none.triggers.empty());
    EXPECT_EQ(none.maxActions, 0u);
    EXPECT_TRUE(none.actions.empty());
    EXPECT_TRUE(none.data.empty());
}

// The golden replies: "route label item hex" per line, item by item in the page's order.
const std::string goldenFile = testsupport::sourcePath("tests/fixtures/inertial-features.txt");

// A simulated device of the golden test. The label becomes part of the keys in the fixture file,
// so renaming it makes the stored lines of that device fail until the file is written again.
struct GoldenRow
{
    std::string label;
    std::vector<std::string> args;
};

const GoldenRow goldenRows[] = {
    {"ey7", {"--model", "model_opx_ey7"}},
    {"jp7_ins", {"--model", "model_opx_jp7_ins"}},
    {"pw7_ins", {"--model", "model_opx_pw7_ins"}},
    {"pw7_gnss_ins", {"--model", "model_opx_pw7_gnss_ins"}},
    {"unknown", {"--model-number", "9990-0001"}},
    {"special_custom", {"--model-number", vexa::formatModelNumber(vexa::GyxModels::specialCustomModel)}},
    // No heading-update control, no filter initialisation, no event triggers, a refused receiver read.
    {"pw7_ins_lacking", {"--model", "model_opx_pw7_ins", "--without", "0x0D18,0x0D52,0x0C2E", "--nack", "0x0E01:3"}},
};

// Takes the bytes from from up to but not including to, two digits each, high half first: 0x1F
// gives "1F". An empty range gives "-", so that a fixture line has a last word for the reader to
// split off.
std::string hexOf(const Xdr::Bytes& bytes, std::size_t from, std::size_t to)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t at = from; at < to; ++at)
        text += {digits[bytes[at] >> 4], digits[bytes[at] & 15]};
    return text.empty() ? "-" : text;
}

// "route label item" -> the item's bytes in hex, of one reply.
void addItems(std::map<std::string, std::string>& lines, const std::string& prefix, const Xdr::Bytes& reply,
              const ItemEnds& items)
{
    // The last item must end where the reply does; otherwise there would be bytes that no fixture
    // line covers.
    EXPECT_EQ(items.ends.back(), reply.size()) << prefix;
    // An item begins where the one before it ended, so the ranges join up without gaps or
    // overlaps.
    std::size_t from = 0;
    for (std::size_t item = 0; item < items.ends.size(); ++item)
    {
        // Numbers start at 1 and have two digits, index 8 giving "09" and index 9 "10". The map
        // sorts its keys as text, and without the zero item 10 would come before item 2.
        lines[prefix + " " + (item < 9 ? "0" : "") + std::to_string(item + 1)] = hexOf(reply, from, items.ends[item]);
        from = items.ends[item];
    }
}

// Every item of both replies of several models, byte for byte against tests/fixtures/inertial-features.txt.
// QUENNIX_WRITE_FIXTURES=1 writes the file from the simulators instead; a written file is read by eye against
// the route's rules before it is kept.
TEST_F(InertialRouteTest, FeaturesRepliesMatchTheGoldenBytes)
{
    // The custom models' bases as the program installs them at start, whatever the tests before left.
    const vexa::GyxModel::CustomModelMap before = vexa::GyxModel::customBaseModels();
    // The table belongs to the whole process, so the copy in before must be taken ahead of this
    // call, which replaces it.
    installCustomModels();
    // Puts the table back from a destructor because the test can leave early, by a failed ASSERT
    // or by the return after writing the fixture.
    struct Restore
    {
        // A reference is enough: before is declared earlier in the same function and is therefore
        // destroyed after restore.
        const vexa::GyxModel::CustomModelMap& table;
        ~Restore() { vexa::GyxModel::installCustomBaseModels(table); }
    } restore{before};

    std::map<std::string, std::string> replies;
    for (const GoldenRow& row : goldenRows)
    {
        SCOPED_TRACE(row.label);
        Device device = connect("golden-" + row.label, row.args);
        // The raw bytes are kept for the comparison and a copy goes to the parser, which only
        // supplies the offsets at which to cut them.
        const Xdr::Bytes features = callRaw(*device.sensor, "GET", "features");
        const Features parsedFeatures(Xdr(std::vector<Xdr::Bytes>{features}));
        // Fatal because addItems takes the last end and numbers the items by position; a lost mark
        // would give the later items wrong keys.
        ASSERT_EQ(parsedFeatures.items.ends.size(), 25u);
        addItems(replies, "features " + row.label, features, parsedFeatures.items);
        const Xdr::Bytes events = callRaw(*device.sensor, "GET", "eventFeatures");
        const EventFeatures parsedEvents(Xdr(std::vector<Xdr::Bytes>{events}));
        ASSERT_EQ(parsedEvents.items.ends.size(), 5u);
        addItems(replies, "eventFeatures " + row.label, events, parsedEvents.items);
    }

    // Any value switches to writing, even an empty one, since only the presence of the variable is
    // tested. Nothing is compared in that run.
    if (std::getenv("QUENNIX_WRITE_FIXTURES"))
    {
        std::ofstream out(goldenFile);
        out << "# The replies of \"features\" and \"eventFeatures\" of simulated inertial devices, one line per item:\n"
               "# route, device (InertialFeaturesRouteTest.cpp's goldenRows), item number, the item's bytes in hex\n"
               "# (\"-\" for none). Read by InertialRouteTest.FeaturesRepliesMatchTheGoldenBytes.\n";
        for (const auto& [key, hex] : replies)
            out << key << " " << hex << "\n";
        ASSERT_TRUE(out.good());
        return;
    }
    std::ifstream file(goldenFile);
    // A missing or unreadable fixture fails here with its path, instead of once per reply item
    // further down.
    ASSERT_TRUE(file) << goldenFile;
    std::map<std::string, std::string> golden;
    for (std::string line; std::getline(file, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        // The bytes are the last word and hold no space, so the last space splits the line:
        // "features ey7 01 0A" gives the key "features ey7 01" and the bytes "0A".
        const std::size_t hex = line.rfind(' ');
        golden[line.substr(0, hex)] = line.substr(hex + 1);
    }
    // This direction finds changed bytes and items that are gone from the replies. ADD_FAILURE
    // does not stop the loop, so one run shows all the differences.
    for (const auto& [key, hex] : golden)
    {
        const auto found = replies.find(key);
        if (found == replies.end())
            ADD_FAILURE() << key << ": in the fixture, not in the replies";
        else
            EXPECT_EQ(found->second, hex) << key;
    }
    // The other direction: a new device or item with no stored line would otherwise pass
    // unnoticed.
    for (const auto& entry : replies)
        EXPECT_TRUE(golden.count(entry.first)) << entry.first << ": not in the fixture";
}

// Calls the pin function directly with model constants, so it needs neither the fixture nor a
// simulated device.
TEST(InertialFeaturesRoute, ConnectorPinsOfGpioPins)
{
    using vexa::GyxModels::NodeModel;
    struct Row
    {
        std::uint8_t pin;
        std::int32_t model;
        // 0 means there is no connector pin, and for those rows a log text naming the pin is
        // required too.
        std::uint32_t physical;
    };
    // The models offer pins 1 to 4; pin 0 (and any other id) has no connector pin.
    const Row rows[] = {
        {1, NodeModel::node_opx_pw7_ins, 7},  {2, NodeModel::node_opx_pw7_ins, 9}, {3, NodeModel::node_opx_pw7_ins, 6},
        {4, NodeModel::node_opx_pw7_ins, 10}, {3, NodeModel::node_opx_ey7, 7},     {4, NodeModel::node_opx_ey7, 9},
        {1, NodeModel::node_opx_jp7_ins, 7},  {0, NodeModel::node_opx_pw7_ins, 0}, {5, NodeModel::node_opx_ey7, 0},
    };
    for (const Row& row : rows)
    {
        // A new recorder per row, so the text logged for one pin cannot count for the next.
        testsupport::LogRecorder log;
        EXPECT_EQ(inertialroutes::physicalGpioPin(row.pin, row.model), row.physical)
            << int{row.pin} << " of " << row.model;
        // Only the last text is searched, and the emptiness test comes first because back() on an
        // empty list is undefined.
        const bool logged =
            !log.texts().empty() && log.texts().back().find("GPIO pin " + std::to_string(row.pin)) != std::string::npos;
        // Works both ways: an unknown pin must be logged, and a known one must not be.
        EXPECT_EQ(logged, row.physical == 0) << int{row.pin};
    }
}

} // namespace
