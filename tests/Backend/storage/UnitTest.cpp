/*
 * Checks how a unit, a pair of stored and preferred codes with a slope and an offset, is written
 * as JSON, kept in the units table and passed through the units route. The JSON test builds units
 * directly. The others start from a fresh stream, change it through store, addUnit or requests,
 * and then compare SQL rows with reply bytes, since the two may differ on purpose: a row can keep
 * a slope that the reply shows as 1. Steps within a test build on each other, so the order of
 * requests matters.
 */
#include "Backend/storage/Unit.h"
#include "Backend/constants/JsonText.h"

#include "Backend/storage/StorageTesting.h"

#include <gtest/gtest.h>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// unitBody and entry lay out the same unit differently: a request carries the applied flag and no
// time, while a reply entry has the time in third place and the logged flag last.
class UnitTest : public StorageTest
{
protected:
    // A POST body of "units/<timestamp>/".
    static Xdr unitBody(std::uint32_t stored, std::uint32_t preferred, bool alreadyApplied, float slope, float offset)
    {
        // The order of these writes is the wire format. Each value takes four bytes in XDR, the
        // bool too, so a body is 20 bytes long.
        Xdr body;
        body.writeUint(stored);
        body.writeUint(preferred);
        body.writeBool(alreadyApplied);
        body.writeRaw32(slope);
        body.writeRaw32(offset);
        return body;
    }
    static Bytes entry(std::uint32_t stored, std::uint32_t preferred, std::uint64_t time, float slope, float offset,
                       bool logged = false)
    {
        // 28 bytes: five 4-byte values and the 8-byte time.
        return Bytes().u32(stored).u32(preferred).u64(time).f32(slope).f32(offset).u32(logged ? 1 : 0);
    }
};

} // namespace

TEST(Unit, JsonFormsOfStoredUnits)
{
    const LinearUnit linear(at(1500), 7, 8, 2.5f, -1.0f);
    EXPECT_EQ(writeJsonText(linear.toJson()),
              R"({"logged":false,"offset":-1,"preferred":8,"slope":2.5,"stored":7,"timestamp":{"lsw":1500,"msw":0}})");
    // 2^32 puts a 1 in the high word and 0 in the low one, so swapped words would show. The slope
    // 3 and offset 4 given here must come out as 1 and 0.
    const IdentityUnit identity(at(1ull << 32), 7, 8, 3.0f, 4.0f);
    EXPECT_EQ(writeJsonText(identity.toJson()),
              R"({"logged":false,"offset":0,"preferred":8,"slope":1,"stored":7,"timestamp":{"lsw":0,"msw":1}})");
    // 5,000,000,000 - 4,294,967,296 = 705,032,704, with one carried into msw.
    EXPECT_EQ(timestampJson(5'000'000'000ull), (boost::json::object{{"msw", 1}, {"lsw", 705'032'704}}));

    // Each unit is paired with its expected type number and whether it counts as an identity.
    const std::pair<std::shared_ptr<Unit>, std::pair<int, bool>> kinds[] = {
        {std::make_shared<PendingIdentityUnit>(), {1, true}},
        {std::make_shared<PendingLinearUnit>(), {2, false}},
        {std::make_shared<IdentityUnit>(at(0), 1, 1, 1, 0), {3, true}},
        {std::make_shared<LinearUnit>(at(0), 1, 1, 1, 0), {4, false}},
        {std::make_shared<DerivedUnit>(), {5, true}},
    };
    for (const auto& [unit, expected] : kinds)
    {
        EXPECT_EQ(unit->type(), expected.first);
        EXPECT_EQ(unit->isIdentity(), expected.second) << unit->type();
        EXPECT_EQ(unit->timestamp.nanoseconds(), 0u) << "a default unit starts at 0, not now";
        // Types 1, 2 and 5 have no JSON form and must throw; an exception of another kind leaves
        // the try block and fails the test as well.
        if (unit->type() == 1 || unit->type() == 2 || unit->type() == 5)
        {
            try
            {
                unit->toJson();
                ADD_FAILURE() << unit->type();
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "toJson not defined");
            }
        }
    }
}

TEST_F(UnitTest, StoringAUnitReplacesTheRowAtItsTimestamp)
{
    auto stream = newStream();
    const std::string id = std::to_string(stream->id());
    IdentityUnit(at(1000), 3, 4, 3.0f, 0.5f).store(database(), stream->id());
    // Row 1, pending linear at time 0, comes with the new stream. Row 2 keeps slope 3.0 and offset
    // 0.5 although it is an identity unit.
    EXPECT_EQ(query("SELECT unit_id, timestamp, type, stored, preferred, slope, offset, logged FROM units ORDER BY "
                    "unit_id;"),
              "1,0,2,NULL,NULL,NULL,NULL,0|2,1000,3,3,4,3.0,0.5,0");
    // A pending unit at the same instant turns that row (same id) into a pending one.
    PendingIdentityUnit(at(1000)).store(database(), stream->id());
    EXPECT_EQ(query("SELECT unit_id, timestamp, type, stored, preferred, slope, offset, logged FROM units ORDER BY "
                    "unit_id;"),
              "1,0,2,NULL,NULL,NULL,NULL,0|2,1000,1,NULL,NULL,NULL,NULL,0");
    DerivedUnit(at(2000)).store(database(), stream->id());
    EXPECT_EQ(query("SELECT type FROM units WHERE timestamp = 2000;"), "5");
}

TEST_F(UnitTest, TheUnitsRouteReadsSetsAndDeletes)
{
    auto stream = newStream();
    EXPECT_EQ(callStream(*stream, "GET", "units/"), Bytes().u32(1).u32(0)) << "a pending row is no stored unit";

    callStream(*stream, "POST", "units/1000/", "", unitBody(5, 6, false, 2.5f, -1.0f));
    // The same unit again, at another time, is not new.
    callStream(*stream, "POST", "units/2000/", "", unitBody(5, 6, false, 2.5f, -1.0f));
    // No row at 2000, and the pending row at 0 stays beside the new one.
    EXPECT_EQ(query("SELECT timestamp, type FROM units ORDER BY timestamp;"), "0,2|1000,4");
    EXPECT_EQ(stream->currentUnit()->type(), Unit::linear);

    // Applied by the node itself: an identity unit, shown with slope 1 and offset 0, kept as posted.
    callStream(*stream, "POST", "units/3000/", "", unitBody(5, 7, true, 9.0f, 9.0f));
    EXPECT_EQ(query("SELECT type, slope, offset FROM units WHERE timestamp = 3000;"), "3,9.0,9.0");
    // The time in the path does not filter a GET: no unit lies at 5, yet both are listed, and the
    // posted 9 and 9 read as 1 and 0.
    EXPECT_EQ(callStream(*stream, "GET", "units/5/"),
              Bytes().u32(1).u32(2).append(entry(5, 6, 1000, 2.5f, -1.0f)).append(entry(5, 7, 3000, 1, 0)));
    EXPECT_EQ(stream->currentUnit()->type(), Unit::identity);

    // Units of data downloaded from a node's log are rows of their own.
    stream->addUnit(3000, 5, 6, 1.0f, 0.0f, Unit::linear, true);
    EXPECT_EQ(query("SELECT count(*) FROM units WHERE timestamp = 3000;"), "2");

    // The description embeds the same block, length-prefixed.
    Xdr description;
    stream->writeType(description);
    // Count first, then entries by time; at 3000 the posted unit precedes the logged one.
    const Bytes block = Bytes()
                            .u32(3)
                            .append(entry(5, 6, 1000, 2.5f, -1.0f))
                            .append(entry(5, 7, 3000, 1, 0))
                            .append(entry(5, 6, 3000, 1, 0, true));
    // The ten-byte string is padded to twelve bytes, as XDR requires. The block's length is 4 + 3
    // * 28 = 88.
    EXPECT_EQ(Xdr::Bytes(description),
              Bytes().u32(10).u32(0x74696d65).u32(0x73657269).u32(0x65730000).u32(block.size()).append(block).u32(0));

    // Three deletes face four rows, so the one for 3000 has to remove both the posted and the
    // logged unit.
    for (const char* time : {"3000", "1000", "0"})
        callStream(*stream, "DELETE", std::string("units/") + time + "/");
    // The last unit gone, a pending linear unit at 0 is left.
    EXPECT_EQ(query("SELECT timestamp, type FROM units;"), "0,2");
    EXPECT_EQ(stream->currentUnit()->type(), Unit::pendingLinear);

    EXPECT_EQ(streamError(*stream, "POST", "units/", "", unitBody(1, 1, false, 1, 0)),
              "400-001 units/<timestamp>/ parameter not specified.");
    EXPECT_EQ(streamError(*stream, "DELETE", "units/"), "400-001 units/<timestamp>/ parameter not specified.");
    // A time that is not all digits matches no route, hence a different error from the one for a
    // missing time.
    EXPECT_EQ(streamError(*stream, "POST", "units/12x/"),
              "500-001 Unknown Error Occurred: No ApiFunc corresponding to URI path: units/12x/.");
    // Digits alone do match the route, but this number exceeds 2^64 - 1 and fails in the
    // conversion.
    EXPECT_EQ(streamError(*stream, "POST", "units/99999999999999999999/", "", unitBody(1, 1, false, 1, 0)),
              "500-001 Unknown Error Occurred: stoull argument out of range.");
    // Only the code is compared, leaving the wording after it free.
    EXPECT_EQ(streamError(*stream, "POST", "units/5/", "", Xdr()).substr(0, 8), "400-007 ");
    EXPECT_EQ(streamError(*stream, "PUT", "units/5/"), "405-001 Method (PUT) Not Allowed.");
}

TEST_F(UnitTest, ADerivedStreamListsTheUnitsOfItsSourceAfterItsOwn)
{
    auto source = newStream("node-1", "source");
    auto derived = newStream("node-1", "derived");
    // Fills the source's pending row at time 0, which is then listed like a stored unit.
    TimeseriesStream::updatePendingUnit(*source, 11, 12, 3.0f, 4.0f);
    source->addUnit(500, 13, 14, 2.0f, 1.0f, Unit::linear);
    derived->addUnit(100, 1, 2, 1.0f, 0.0f, Unit::identity);
    // The link is set directly in the table, after both streams have their units.
    execute("UPDATE streams SET derivedFrom = " + std::to_string(source->id()) +
            " WHERE stream_id = " + std::to_string(derived->id()) + ";");
    // Not sorted by time across streams: 100 is the derived stream's own, then 0 and 500 follow
    // from the source. The source's slopes and offsets (3 and 4, 2 and 1) are shown as 1 and 0.
    EXPECT_EQ(callStream(*derived, "GET", "units/"), Bytes()
                                                         .u32(1)
                                                         .u32(3)
                                                         .append(entry(1, 2, 100, 1, 0))
                                                         .append(entry(11, 12, 0, 1, 0))
                                                         .append(entry(13, 14, 500, 1, 0)));
}

TEST_F(UnitTest, ANegativeUnitCodeCannotBeWritten)
{
    auto stream = newStream();
    // Storing -3 succeeds; the error appears only when the reply is written, because codes go out
    // unsigned.
    stream->addUnit(100, -3, 2, 1.0f, 0.0f, Unit::linear);
    EXPECT_EQ(streamError(*stream, "GET", "units/"), "500-001 Unknown Error Occurred: cannot write negative value.");
}
