// The spectrum of the FFT export and the texts of CSV cells.
#include "Backend/storage/CsvText.h"
#include "Backend/storage/FftCrawler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Quennix::FftCrawler;
namespace CsvText = Quennix::CsvText;

TEST(FftSpectrum, LengthsPaddingAndTheSmallestInputs)
{
    struct Case
    {
        std::size_t samples;
        std::size_t bins;
    };
    for (const Case c :
         {Case{1000, 512}, Case{1024, 512}, Case{1025, 1024}, Case{2, 1}, Case{3, 2}, Case{1, 1}, Case{0, 0}})
        for (std::uint32_t window : {1u, 2u, 3u})
            EXPECT_EQ(FftCrawler::computeSpectrum(std::vector<double>(c.samples, 1.0), window).size(), c.bins)
                << c.samples << " samples, window " << window;
    EXPECT_EQ(FftCrawler::computeSpectrum({42.0}, 1), std::vector<float>{0.0f});
}

TEST(FftSpectrum, AConstantVanishesAndASineShowsItsAmplitude)
{
    for (const float amplitude : FftCrawler::computeSpectrum(std::vector<double>(1000, 7.25), 1))
        EXPECT_EQ(amplitude, 0.0f);

    // A sine of amplitude 3 exactly on bin 64 of 1024 samples, on a large offset (removed as the mean).
    std::vector<double> samples(1024);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 1e6 + 3.0 * std::sin(2 * std::numbers::pi * 64.0 * static_cast<double>(i) / 1024.0);
    const std::vector<float> boxcar = FftCrawler::computeSpectrum(samples, 1);
    EXPECT_NEAR(boxcar[64], 3.0, 1e-3);
    EXPECT_NEAR(boxcar[0], 0.0, 1e-3);
    EXPECT_NEAR(boxcar[100], 0.0, 1e-3);
    // Every window keeps a bin-centred sine's amplitude (the spectrum is corrected for the window's gain).
    EXPECT_NEAR(FftCrawler::computeSpectrum(samples, 2)[64], 3.0, 1e-2);
    EXPECT_NEAR(FftCrawler::computeSpectrum(samples, 3)[64], 3.0, 1e-2);
}

TEST(FftSpectrum, PaddingAndWindowsKeepASinesAmplitude)
{
    // A quarter of the sample rate is bin m / 4 of every padded length m: the sine reads its amplitude there,
    // for counts that need no padding and counts padded by almost half.
    for (const std::size_t count : {32u, 1000u, 3000u, 4096u, 40000u, 65536u})
    {
        std::vector<double> samples(count);
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = -7.0 + 1.5 * std::sin(std::numbers::pi / 2 * static_cast<double>(i) + 0.4);
        for (std::uint32_t window : {1u, 2u, 3u})
        {
            const std::vector<float> spectrum = FftCrawler::computeSpectrum(samples, window);
            const std::size_t bin = spectrum.size() / 2;
            EXPECT_NEAR(spectrum[bin], 1.5, 0.03) << count << " samples, window " << window;
        }
    }
}

TEST(CsvTexts, EveryCellForm)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {CsvText::dateText(1'549'031'189'800'486'644ull), "02/01/19 14:26:29.800486644"},
        {CsvText::dateText(0), "01/01/70 00:00:00.000000000"},
        {CsvText::relativeTimeText(0), "0.000000000"},
        {CsvText::relativeTimeText(86'400'000'000'001ull), "86400.000000001"},
        {CsvText::exponentText(1.0), "1.000000e+0"},
        {CsvText::exponentText(0.25), "2.500000e-1"},
        {CsvText::exponentText(0.0), "0.000000e+0"},
        {CsvText::exponentText(-1.5e-12), "-1.500000e-12"},
        {CsvText::valueText(1.5), "1.5"},
        {CsvText::valueText(1e-7), "1e-07"},
        {CsvText::valueText(0.1), "0.1"},
        {CsvText::valueText(1234567890123456789.0), "1.234567890123457e+18"},
        {CsvText::valueText(2.0 / 3.0), "0.6666666666666666"},
        {CsvText::amplitudeText(2.0f / 3.0f), "0.6666667"},
        {CsvText::amplitudeText(0.0f), "0"},
        {CsvText::stepSizeText(0.25), "2.500000e-01Hz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}
