/*
 * Checks how lists of value and text pairs, or of number pairs, become JSON objects that can be
 * looked up in one or both directions. Each table row builds an object and compares its written
 * text, which settles what happens when values, texts or keys collide. A separate test looks at
 * the kind of the stored numbers, which the text can't show.
 */
#include "Backend/JsonMaps.h"
#include "Backend/constants/ConstantsDocument.h"
#include "Backend/constants/JsonText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

namespace Quennix
{
namespace
{

struct EnumerationCase
{
    const char* what;
    // A function rather than a finished object, so that the building happens inside the running
    // test and not while the table is set up.
    std::function<boost::json::object()> build;
    const char* text;
};

class TwoWayEnumeration : public testing::TestWithParam<EnumerationCase>
{
};

TEST_P(TwoWayEnumeration, WritesTheExpectedText)
{
    EXPECT_EQ(writeJsonText(GetParam().build()), GetParam().text);
}

// Keys stand in character order in the expected texts, not in numeric order: "10" comes before
// "2".
const EnumerationCase enumerationCases[] = {
    {"both directions",
     [] {
         return labelMapToJson({{1, "A"}, {2, "B"}});
     },
     R"({"1":"A","2":"B","A":1,"B":2})"},
    {"empty map", [] { return labelMapToJson({}); }, "{}"},
    {"first pair for a value wins",
     [] {
         // The second pair for 1 is dropped as a whole, so "second" doesn't become a key either.
         return twoWayObject({{1, "first"}, {2, "two"}, {1, "second"}});
     },
     R"({"1":"first","2":"two","first":1,"two":2})"},
    {"shared text maps back to the higher value",
     [] {
         // The pair with 7 comes first in the list, so it is the higher value that wins and not
         // the later pair.
         return twoWayObject({{7, "same"}, {3, "same"}});
     },
     R"({"3":"same","7":"same","same":7})"},
    {"minus one is the largest unsigned value",
     [] {
         return twoWayObject({{-1, "all"}, {0, "none"}});
     },
     R"({"0":"none","4294967295":"all","all":4294967295,"none":0})"},
    {"eight- and sixteen-bit values are zero-extended",
     [] {
         return twoWayObject({{std::uint8_t{0xFF}, "byte"}, {std::uint16_t{0xFFFF}, "word"}});
     },
     R"({"255":"byte","65535":"word","byte":255,"word":65535})"},
    {"empty text is a key holding the highest value",
     [] {
         return twoWayObject({{5, ""}, {1, ""}, {3, ""}});
     },
     R"({"":5,"1":"","3":"","5":""})"},
    {"text equal to another value's key: the later value wins",
     [] {
         // Value 2 first writes "3":2 for the way back; value 3 then replaces it with "3":"three",
         // so the way back to 2 is lost.
         return twoWayObject({{2, "3"}, {3, "three"}});
     },
     R"({"2":"3","3":"three","three":3})"},
    {"text equal to an earlier value's key replaces it",
     [] {
         // The reverse case: "2":"two" is written first, then the text of value 3 replaces it with
         // "2":3.
         return twoWayObject({{2, "two"}, {3, "2"}});
     },
     R"({"2":3,"3":"2","two":2})"},
    {"number pairs one way",
     [] {
         return numberMapToJson({{10, 20}, {1, 2}}, false);
     },
     R"({"1":2,"10":20})"},
    {"number pairs both ways",
     [] {
         return numberMapToJson({{10, 20}, {1, 2}}, true);
     },
     R"({"1":2,"10":20,"2":1,"20":10})"},
    {"number pairs first pair wins",
     [] {
         // The pair 4, 41 is dropped. 4 gives "4":40 and "40":4, then 5 gives "5":4 and its way
         // back overwrites "4" with 5.
         return numberPairObject({{4, 40}, {4, 41}, {5, 4}}, true);
     },
     R"({"4":5,"40":4,"5":4})"},
};

INSTANTIATE_TEST_SUITE_P(Rules, TwoWayEnumeration, testing::ValuesIn(enumerationCases),
                         [](const testing::TestParamInfo<EnumerationCase>& info)
                         {
                             std::string name = info.param.what;
                             for (auto& c : name)
                             {
                                 // GoogleTest takes only letters, digits and underscores in a test
                                 // name. The cast is needed because isalnum is undefined for a
                                 // negative char.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(TwoWayEnumeration, NumbersAreHeldAsDoubles)
{
    const auto json = labelMapToJson({{4294967295u, "max"}});
    EXPECT_TRUE(json.at("max").is_double());
    EXPECT_EQ(json.at("max").get_double(), 4294967295.0);
    EXPECT_TRUE(json.at("4294967295").is_string());
    EXPECT_TRUE(numberMapToJson({{1, 2}}, true).at("2").is_double());
}

} // namespace
} // namespace Quennix
