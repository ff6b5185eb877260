// The amplitude spectrum of one time-series stream between two times, offered through the crawler
// interface (Backend/storage/Crawler.h): the bin number stands in the place of the time, the amplitude in
// the place of the value. The window is the export function: 1 boxcar (mean removal only), 2 Hann,
// 3 Hamming. All samples of the range are held in memory at once.
#pragma once

#include "Backend/storage/Crawler.h"

#include <stdexcept>

namespace Quennix
{

class FftCrawler : public Stream::Crawler
{
public:
    // Above this many samples an export fails: the transform would need more memory than is sensible.
    static constexpr std::size_t maxSamples = std::size_t(1) << 26;

    // Thrown by reset when the range holds more than maxSamples.
    class TooManySamples : public std::length_error
    {
    public:
        using std::length_error::length_error;
    };

    FftCrawler(const std::shared_ptr<Stream>& stream, std::uint64_t start, std::uint64_t end, std::uint32_t window);

    // The mean (summed in double) is removed, the window applied, the samples padded with zeros to a power
    // of two M and transformed; bin k < M/2 holds 2|X(k)|/S, S the sum of the window's weights over the samples
    // (their count for boxcar), so a sine on a bin reads its amplitude. No sample gives no bin; one sample one bin
    // of 0.
    static std::vector<float> computeSpectrum(std::vector<double> samples, std::uint32_t window);

    std::string columnName(bool validColumn) const override;
    std::string typeName(bool validColumn) const override;
    std::string headerText(bool withValidColumn) const override;
    std::uint64_t currentTime() const override;
    void appendCurrentText(std::string& out, bool withValidColumn) const override;
    void appendEmptyText(std::string&, bool) const override {}
    bool isComplete() const override;
    bool next() override;
    std::string sampleRateText(bool validColumn) const override;
    std::vector<double> samplePeriods() const override { return periods_; }
    std::string stepSizeText() const override;
    void reset() override;
    std::uint64_t lostToDamage() const override { return inner_ ? inner_->lostToDamage() : 0; }

    const std::vector<float>& spectrum() const { return spectrum_; }

private:
    std::unique_ptr<Stream::Crawler> inner_;
    const std::uint32_t window_;
    std::vector<float> spectrum_;
    std::uint32_t bin_ = 0;
    bool computed_ = false;
    std::string rateText_;
    std::vector<double> periods_;
};

} // namespace Quennix
