// Cost of building the constants document once, as each page load does, and
// the size of its text.
#include "Backend/constants/FrontendConstants.h"

#include <benchmark/benchmark.h>

namespace
{

void buildFrontendConstants(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        const auto text = Quennix::buildFrontendConstants();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(buildFrontendConstants)->Unit(benchmark::kMicrosecond);

} // namespace
