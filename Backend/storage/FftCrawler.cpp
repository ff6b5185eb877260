/*
 * Drains another crawler's samples into memory, transforms them once and then hands out the
 * resulting bins as if they were points. Everything hangs on reset: it reads the range, computes
 * the spectrum and puts the position on bin 0, after which next, currentTime and appendCurrentText
 * walk the finished bins. Until reset has run, the crawler does not count as complete and its time
 * is that of the inner crawler.
 */
#include "Backend/storage/FftCrawler.h"

#include "Backend/storage/CsvText.h"

#include <kiss_fftr.h>

#include <bit>
#include <cmath>
#include <memory>

namespace Quennix
{

namespace
{

constexpr double pi = 3.141592653589793;

// The window's weight of sample i of n (Hann and Hamming); boxcar weighs every sample 1.
double weight(std::uint32_t window, std::size_t i, std::size_t n)
{
    // Dividing by n - 1 makes the window symmetric: for n = 5 the Hann weights are 0, 0.5, 1, 0.5,
    // 0. A single sample would divide by zero, which is why computeSpectrum answers that case
    // before it gets here.
    const double phase = std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(n - 1));
    if (window == 2)
        return 0.5 - 0.5 * phase;
    if (window == 3)
        return static_cast<double>(0.54f) - static_cast<double>(0.46f) * phase;
    return 1.0;
}

} // namespace

FftCrawler::FftCrawler(const std::shared_ptr<Stream>& stream, std::uint64_t start, std::uint64_t end,
                       std::uint32_t window)
    : inner_(stream->createCrawler(start, end)), window_(window)
{
}

std::vector<float> FftCrawler::computeSpectrum(std::vector<double> samples, std::uint32_t window)
{
    const std::size_t n = samples.size();
    if (n == 0)
        return {};
    if (n == 1)
        return {0.0f};
    // The mean goes before the padding: a constant offset followed by zeros would be a step, and
    // would spread over the low bins.
    double mean = 0;
    for (const double sample : samples)
        mean += sample;
    mean /= static_cast<double>(n);

    // 1000 samples become 1024 with 24 zeros at the end. With n at least 2 here, m is even, as the
    // real-input transform requires.
    const std::size_t m = std::bit_ceil(n);
    std::vector<kiss_fft_scalar> input(m, 0.0f);
    const bool windowed = window == 2 || window == 3;
    // A sine of amplitude A on a bin gives |X_k| = A x (sum of the weights) / 2, whatever the padding: dividing by
    // that sum rather than by m makes every window and every sample count read the sine's amplitude.
    double weights = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double w = windowed ? weight(window, i, n) : 1.0;
        weights += w;
        input[i] = static_cast<float>((samples[i] - mean) * w);
    }
    samples = {};

    // With no buffer passed in, the library allocates the configuration itself; the deleter frees
    // it also when a later allocation throws.
    std::unique_ptr<std::remove_pointer_t<kiss_fftr_cfg>, decltype(&std::free)> config(
        kiss_fftr_alloc(static_cast<int>(m), 0, nullptr, nullptr), &std::free);
    if (!config)
        throw std::bad_alloc();
    // A real input of m values gives m / 2 + 1 bins. The last one, at half the sample rate, is
    // left out of the spectrum.
    std::vector<kiss_fft_cpx> bins(m / 2 + 1);
    kiss_fftr(config.get(), input.data(), bins.data());

    std::vector<float> spectrum(m / 2);
    // Example: 8 boxcar samples of a sine of amplitude 3 on a bin give a magnitude of 12 and
    // weights of 8, so 2 x 12 / 8 = 3.
    const auto scale = static_cast<float>(1.0 / weights);
    for (std::size_t k = 0; k < spectrum.size(); ++k)
    {
        const float re = bins[k].r;
        const float im = bins[k].i;
        const auto magnitude = static_cast<float>(std::sqrt(static_cast<double>(re * re + im * im)));
        spectrum[k] = 2.0f * magnitude * scale;
    }
    return spectrum;
}

void FftCrawler::reset()
{
    inner_->reset();
    startTime_ = inner_->startTime();
    endTime_ = inner_->endTime();
    rateText_ = inner_->sampleRateText(false);
    periods_ = inner_->samplePeriods();
    spectrum_.clear();
    bin_ = 0;
    // Set before reading, so that a failed read leaves a complete crawler without bins instead of
    // one that still reports the inner time.
    computed_ = true;

    std::vector<double> samples;
    try
    {
        while (!inner_->isComplete())
        {
            // Tested before the push: exactly maxSamples (67108864) are accepted, and the next one
            // throws.
            if (samples.size() == maxSamples)
                throw TooManySamples("more than " + std::to_string(maxSamples) + " samples for one spectrum");
            samples.push_back(inner_->currentValue());
            inner_->next();
        }
    }
    catch (const TooManySamples&)
    {
        throw;
    }
    catch (const std::exception&)
    {
        // On another read failure the samples gathered so far are dropped: the spectrum stays
        // empty and isComplete is true at once.
        return;
    }
    spectrum_ = computeSpectrum(std::move(samples), window_);
}

std::string FftCrawler::columnName(bool) const
{
    return inner_->columnName(false) + ":fft";
}

std::string FftCrawler::typeName(bool) const
{
    return "FFT";
}

std::string FftCrawler::headerText(bool) const
{
    return columnName(false);
}

bool FftCrawler::isComplete() const
{
    return computed_ && (bin_ >= spectrum_.size() || spectrum_.empty());
}

std::uint64_t FftCrawler::currentTime() const
{
    if (!computed_)
        return inner_->currentTime();
    if (bin_ >= spectrum_.size())
        complete();
    return bin_;
}

void FftCrawler::appendCurrentText(std::string& out, bool) const
{
    if (bin_ >= spectrum_.size())
        complete();
    out += CsvText::amplitudeText(spectrum_[bin_]);
}

bool FftCrawler::next()
{
    ++bin_;
    return !isComplete();
}

std::string FftCrawler::sampleRateText(bool validColumn) const
{
    return validColumn ? std::string() : rateText_;
}

std::string FftCrawler::stepSizeText() const
{
    if (spectrum_.empty())
        return std::string();
    // Half the sample rate from a period in nanoseconds: a period of 1000000 gives 500, and with
    // 512 bins a step of 0.9765625. Without a period the step comes out negative.
    const double nyquist = periods_.empty() ? -1.0 : 5e8 / periods_.back();
    return CsvText::stepSizeText(nyquist / static_cast<double>(spectrum_.size()));
}

} // namespace Quennix
