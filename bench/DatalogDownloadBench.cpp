// A 4 MB datalog downloaded from a simulated third-framing node whose base station sends at most
// 1,000,000 bytes a second, through the library to the end. Counter ofLinkRate: logged bytes per second
// over the link rate (goal: at least 0.8; the frames' own bytes and the round trips take the rest).
#include "support/DevsimProcess.h"
#include "vexa/core/Connection.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation.h"
#include "vexa/wireless/DatalogDownloader.h"
#include "vexa/wireless/WirelessNode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace
{

constexpr uint32_t node = 300;
constexpr double logged = 4194304.0;
constexpr double linkRate = 1000000.0;

void BM_DatalogDownload(benchmark::State& state)
{
    testsupport::DevsimProcess simulator({"basestation", "--tcp", "0", "--node", "300", "--node-model", "300=kestro200",
                                          "--node-eeprom", "300:124=768", "--node-datalog", "300=4194304",
                                          "--link-rate", "1000000"});
    vexa::BaseStation base(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    vexa::WirelessNode wireless(node, base);
    double seconds = 0;
    uint64_t sweeps = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        vexa::DatalogDownloader downloader(wireless);
        while (!downloader.isFinished())
        {
            try
            {
                benchmark::DoNotOptimize(downloader.getNextData());
                ++sweeps;
            }
            catch (const vexa::Error_NodeCommunication&)
            {
            }
            catch (const vexa::Error_NoData&)
            {
                break;
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["sweeps"] = static_cast<double>(sweeps);
    state.counters["seconds"] = seconds;
    state.counters["ofLinkRate"] = logged / seconds / linkRate;
}

BENCHMARK(BM_DatalogDownload)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
