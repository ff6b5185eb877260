/*
 * Pins the texts and derived values that stream storage rests on: rate texts and their hashes,
 * partition keys, record sizes and folders per format, and the names and codes of stream types.
 * They build on each other: a rate's text gives its hash, that hash plus a format gives the hash
 * of a partition key, and folders and routes carry the same text. Comparing rates by period is
 * kept apart from comparing them by text. No test here shares state with another.
 */
#include "Backend/storage/SampleRate.h"
#include "Backend/storage/Stream.h"
#include "Backend/storage/ValueFormat.h"

#include "vexa/core/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <unordered_map>

using namespace Quennix;

TEST(SampleRate, TextsNameFoldersAndRoutes)
{
    // The text is the number, a dash and the unit, with "l-" in front for logged data. Sampling is
    // standard when left out. An event rate drops its number, so 7 and 0 give the same word, and a
    // unit that is not known still gives a text instead of an error.
    const std::pair<SampleRate, const char*> cases[] = {
        {{SampleRate::hertz, 100, SampleRate::standard}, "100-hertz"},
        {{SampleRate::hertz, 100, SampleRate::logged}, "l-100-hertz"},
        {{SampleRate::seconds, 30}, "30-seconds"},
        {{SampleRate::decimation, 4}, "4-decimation"},
        {{SampleRate::event, 7}, "Event"},
        {{SampleRate::event, 0, SampleRate::logged}, "l-Event"},
        {{9, 5}, "Unknown"},
    };
    for (const auto& [rate, text] : cases)
    {
        EXPECT_EQ(rate.str(), text);
        EXPECT_EQ(rate.hash(), fnv1a(text)) << text;
    }
    // Only the two sampling types have a prefix, so a value just past either end of that range
    // must throw rather than give a text that looks valid.
    EXPECT_THROW(SampleRate(SampleRate::hertz, 100, 2).str(), std::out_of_range);
    EXPECT_THROW(SampleRate(SampleRate::hertz, 100, -1).str(), std::out_of_range);
}

TEST(SampleRate, Fnv1aOfKnownTexts)
{
    // Published results of 32-bit FNV-1a. The other tests compare hash() with fnv1a() itself, so
    // only these constants would notice a change in the function.
    EXPECT_EQ(fnv1a(""), 0x811C9DC5u);
    EXPECT_EQ(fnv1a("a"), 0xE40C292Cu);
    EXPECT_EQ(fnv1a("foobar"), 0xBF9CF968u);
}

TEST(SampleRate, HistogramAndMatrixTexts)
{
    const SampleRate rate(SampleRate::hertz, 100);
    // Histogram texts put bin count, then the two bin numbers, behind the rate. The exponent has
    // no padding zero, as in 5.000000e+1, and a negative number keeps its sign after the
    // separator, hence the double dash in the next case.
    EXPECT_EQ(HistogramSampleRate(rate, {20, 0.0, 50.0}).str(), "100-hertz-20-0.000000e+0-5.000000e+1");
    EXPECT_EQ(HistogramSampleRate(SampleRate(SampleRate::seconds, 2, SampleRate::logged), {3, -0.00125, 10.5}).str(),
              "l-2-seconds-3--1.250000e-3-1.050000e+1");
    EXPECT_EQ(exponentText(1e100), "1.000000e+100");
    EXPECT_EQ(MatrixSampleRate(rate, {3, 3}).str(), "100-hertz/3x3");
    // The derived texts hash as texts.
    EXPECT_EQ(MatrixSampleRate(rate, {3, 3}).hash(), fnv1a("100-hertz/3x3"));
}

TEST(SampleRate, PeriodComparisonAndTextEquality)
{
    const SampleRate oneHertz(SampleRate::hertz, 1);
    const SampleRate oneSecond(SampleRate::seconds, 1);
    // The == operator compares periods, and 1 hertz and 1 second both last one second; equals()
    // and hash() go by text.
    EXPECT_TRUE(oneHertz == oneSecond);
    EXPECT_FALSE(oneHertz.equals(oneSecond));
    EXPECT_NE(oneHertz.hash(), oneSecond.hash());

    EXPECT_TRUE(SampleRate(SampleRate::decimation, 4) == SampleRate(SampleRate::decimation, 4));
    EXPECT_FALSE(SampleRate(SampleRate::decimation, 4) == SampleRate(SampleRate::decimation, 8));
    EXPECT_FALSE(SampleRate(SampleRate::decimation, 4) == SampleRate(SampleRate::seconds, 4));
    EXPECT_TRUE(SampleRate(SampleRate::event, 0) == SampleRate(SampleRate::event, 0));
    // Neither is an event or decimation rate, and one has no period.
    EXPECT_THROW((void)(SampleRate(7, 1) == oneHertz), vexa::Error_UnknownSampleRate);
}

TEST(PartitionKey, KeysCompareAndHashByTextAndFormat)
{
    // 1 hertz and 1 second have one period but two texts: two partitions, never one key that hashes two ways.
    std::unordered_map<PartitionKey, int, PartitionKeyHash> map;
    map.emplace(PartitionKey(SampleRate(SampleRate::hertz, 1), 1), 1);
    map.emplace(PartitionKey(SampleRate(SampleRate::seconds, 1), 1), 2);
    map.emplace(PartitionKey(SampleRate(SampleRate::hertz, 1), 3), 3);
    map.emplace(PartitionKey(SampleRate(SampleRate::hertz, 1, SampleRate::logged), 1), 4);
    // Unit, format and sampling type each make a key of their own, so none of the four emplace
    // calls finds its key taken.
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at(PartitionKey(SampleRate(SampleRate::seconds, 1), 1)), 2);
    EXPECT_EQ(PartitionKey(SampleRate(SampleRate::hertz, 100), 4).hash(), fnv1a("100-hertz") + 4);
    // Event rates have one text whatever their value.
    EXPECT_TRUE(PartitionKey(SampleRate(SampleRate::event, 1), 1) == PartitionKey(SampleRate(SampleRate::event, 9), 1));
}

TEST(ValueFormat, RecordSizesAndFolders)
{
    // Format 4 takes 20 bytes: 8 for the time, 8 for a double and 4 for the validity. Formats 0
    // and 7 are not known and give the size 255, while their folder names are still built from the
    // number.
    const std::tuple<std::uint16_t, int, const char*> cases[] = {
        {1, 12, "data"},   {2, 16, "dataV2"}, {3, 16, "dataV3"},  {4, 20, "dataV4"},
        {5, 12, "dataV5"}, {6, 16, "dataV6"}, {7, 255, "dataV7"}, {0, 255, "dataV0"},
    };
    for (const auto& [format, size, folder] : cases)
    {
        EXPECT_EQ(ValueFormat::recordSize(format), size) << format;
        EXPECT_EQ(ValueFormat::dataFolderName(format), folder);
    }
    // What an unsigned record keeps: truncation, with NaN, negatives and overflow made definite.
    EXPECT_EQ(ValueFormat::toUint32(3.99), 3u);
    EXPECT_EQ(ValueFormat::toUint32(-2.5), 0u);
    EXPECT_EQ(ValueFormat::toUint32(std::nan("")), 0u);
    EXPECT_EQ(ValueFormat::toUint32(1e12), 4294967295u);
    // Format 1 keeps a float, so 0.1 comes back rounded; format 4 keeps the double unchanged.
    EXPECT_EQ(ValueFormat::storedValue(1, 0.1), static_cast<double>(0.1f));
    EXPECT_EQ(ValueFormat::storedValue(4, 0.1), 0.1);
}

TEST(StreamTypes, NamesAndCodes)
{
    const std::pair<std::uint16_t, const char*> types[] = {{0, "timeseries"}, {1, "histogram"}, {2, "matrix"}};
    for (const auto& [code, name] : types)
    {
        EXPECT_EQ(Stream::typeName(code), name);
        EXPECT_EQ(Stream::typeFromName(name), code);
    }
    // One code past the last type, and a name that differs only in its capital letter, must fail
    // with the same message.
    for (const auto& refused : {std::function<void()>([] { Stream::typeName(3); }),
                                std::function<void()>([] { Stream::typeFromName("Timeseries"); })})
    {
        try
        {
            refused();
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "undefined channel type");
        }
    }
}
