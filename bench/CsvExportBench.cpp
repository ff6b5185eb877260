// CSV export and FFT spectra, each measured beside its baseline in the same run:
//  - export: a 10^7-point time series of format 4 (double with validity word) exported with "Unix" times,
//    in rows per second, beside a plain sequential read of the same level-1 file in 1 MiB blocks that
//    touches every record (goal: the export at least 1/50 of the plain read's records per second, the crawl
//    alone, without text, at least 1/4). QUENNIX_BENCH_EXPORT_POINTS overrides the point count.
//  - FFT: the spectrum of 10^6 samples for each window, beside a direct real KissFFT of the same samples
//    after the same mean removal and window (goal: at most 1.5 times).
#include "Backend/Preferences.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/CSVExport.h"
#include "Backend/storage/Crawler.h"
#include "Backend/storage/FftCrawler.h"
#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/TimeseriesStream.h"
#include "support/BenchRepository.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <kiss_fftr.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

using namespace Quennix;
namespace fs = boost::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t start = 1'700'000'000'000'000'000ull;
constexpr std::uint64_t period = 10'000'000; // 100 Hz

double secondsSince(Clock::time_point then)
{
    return std::chrono::duration<double>(Clock::now() - then).count();
}

using Repository = bench::BenchRepository;

std::uint64_t exportPoints()
{
    const char* text = std::getenv("QUENNIX_BENCH_EXPORT_POINTS");
    return text ? std::strtoull(text, nullptr, 10) : 10'000'000;
}

// Reads the file in 1 MiB blocks and sums every record's time and value; returns records per second.
double plainRead(const fs::path& file, std::uint32_t recordSize, std::uint64_t& checksum)
{
    const auto began = Clock::now();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<unsigned char> block((1 << 20) / recordSize * recordSize);
    std::uint64_t records = 0;
    for (;;)
    {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got <= 0)
            break;
        for (std::size_t at = 0; at + recordSize <= static_cast<std::size_t>(got); at += recordSize, ++records)
            checksum += readBigEndian(block.data() + at, 8) ^ readBigEndian(block.data() + at + 8, 8);
    }
    ::close(fd);
    return static_cast<double>(records) / secondsSince(began);
}

void BM_CsvExportBesidePlainRead(benchmark::State& state)
{
    Repository repository;
    const std::uint64_t count = exportPoints();
    auto stream = repository.newStream("ch1");
    for (std::uint64_t i = 0; i < count; ++i)
        stream->addPoint(
            vexa::Timestamp(start + i * period, vexa::Timestamp::EPOCH_UNIX), SampleRate(SampleRate::hertz, 100),
            ValidatedDataPoint(vexa::DataPoint(vexa::valueType_double, std::sin(i * 1e-3) * 100.0), i % 7 != 0), 4,
            true);
    stream->stopWriters();
    const fs::path l1 = stream->partitionList().front()->dataFolder() / "L1";
    std::uint64_t checksum = 0;
    double plain = 0;
    double crawl = 0;
    double exported = 0;
    for (auto _ : state)
    {
        plain = plainRead(l1, 20, checksum);

        auto crawler = stream->createCrawler(0, ~std::uint64_t{0});
        const auto crawlStart = Clock::now();
        crawler->reset();
        std::uint64_t rows = 0;
        double sum = 0;
        while (!crawler->isComplete())
        {
            checksum += crawler->currentTime();
            sum += crawler->currentValue();
            crawler->next();
            ++rows;
        }
        crawl = static_cast<double>(rows) / secondsSince(crawlStart);
        benchmark::DoNotOptimize(sum);

        Xdr body;
        body.writeString((repository.home() / "export.csv").string());
        body.writeString("Unix");
        body.writeRaw64(std::uint64_t{0});
        body.writeRaw64(~std::uint64_t{0});
        body.writeUint(0u);
        body.writeUint(1u);
        for (const char* text : {"node-1", "ch1", "timeseries"})
            body.writeString(text);
        Xdr reversed(std::vector<Xdr::Bytes>{Xdr::Bytes(body)});
        CSVExport job(reversed, [&](const std::string&, const std::string&, std::uint16_t) { return stream; });
        const auto exportStart = Clock::now();
        job.writeFile();
        exported = static_cast<double>(count) / secondsSince(exportStart);
        if (job.status() != CSVExport::success)
            state.SkipWithError("the export did not succeed");
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["plain_records_per_s"] = plain;
    state.counters["crawl_rows_per_s"] = crawl;
    state.counters["export_rows_per_s"] = exported;
    state.counters["crawl_ratio"] = crawl / plain;
    state.counters["export_ratio"] = exported / plain;
    std::printf("CSV export of %llu points: plain read %.3g records/s, crawl %.3g rows/s (1/%.1f, goal 1/4), export "
                "%.3g rows/s (1/%.1f, goal 1/50)\n",
                static_cast<unsigned long long>(count), plain, crawl, plain / crawl, exported, plain / exported);
}
BENCHMARK(BM_CsvExportBesidePlainRead)->Iterations(1)->Unit(benchmark::kSecond);

// The baseline: mean removal and window as the crawler does them, then KissFFT's real transform and the
// amplitudes, written directly.
std::vector<float> directSpectrum(const std::vector<double>& samples, std::uint32_t window)
{
    const std::size_t n = samples.size();
    double mean = 0;
    for (const double sample : samples)
        mean += sample;
    mean /= static_cast<double>(n);
    std::size_t m = 1;
    while (m < n)
        m *= 2;
    std::vector<float> input(m, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double phase = std::cos(2 * 3.141592653589793 * static_cast<double>(i) / static_cast<double>(n - 1));
        const double weight = window == 2 ? 0.5 - 0.5 * phase : window == 3 ? 0.54f - 0.46f * phase : 1.0;
        input[i] = static_cast<float>((samples[i] - mean) * weight);
    }
    kiss_fftr_cfg config = kiss_fftr_alloc(static_cast<int>(m), 0, nullptr, nullptr);
    std::vector<kiss_fft_cpx> bins(m / 2 + 1);
    kiss_fftr(config, input.data(), bins.data());
    std::free(config);
    std::vector<float> spectrum(m / 2);
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = 2.0f * std::sqrt(bins[k].r * bins[k].r + bins[k].i * bins[k].i) / static_cast<float>(m);
    return spectrum;
}

void BM_FftBesideDirectKissFft(benchmark::State& state)
{
    std::vector<double> samples(1'000'000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin(static_cast<double>(i) * 0.01) * 10 + static_cast<double>(i % 17);
    for (auto _ : state)
    {
        for (std::uint32_t window : {1u, 2u, 3u})
        {
            // Best of three each, so that a busy moment of the machine does not decide.
            double crawler = 1e9;
            double direct = 1e9;
            for (int round = 0; round < 3; ++round)
            {
                auto began = Clock::now();
                benchmark::DoNotOptimize(FftCrawler::computeSpectrum(samples, window));
                crawler = std::min(crawler, secondsSince(began));
                began = Clock::now();
                benchmark::DoNotOptimize(directSpectrum(samples, window));
                direct = std::min(direct, secondsSince(began));
            }
            state.counters["ratio_window_" + std::to_string(window)] = crawler / direct;
            std::printf("FFT of 10^6 samples, window %u: %.1f ms beside %.1f ms direct, %.2f times (goal at most "
                        "1.5)\n",
                        window, crawler * 1e3, direct * 1e3, crawler / direct);
        }
    }
}
BENCHMARK(BM_FftBesideDirectKissFft)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
