// Writes recordings for the graph benchmark into the data repository of the user folders it runs in (the
// program's, when started with the same environment): one wireless node, one channel per argument pair
// "<channel> <points>", points at 1 kHz through the channel intake, ending now. Prints the node's name.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/SampleRate.h"
#include "Backend/storage/ValueFormat.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/wireless/WirelessDataPoint.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Quennix;

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 == 0)
    {
        std::fprintf(stderr, "usage: %s <channel> <points> [<channel> <points> ...]\n", argv[0]);
        return 2;
    }
    constexpr std::uint32_t address = 4321;
    constexpr std::uint64_t millisecond = 1'000'000;
    const SampleRate rate(SampleRate::hertz, 1000);
    DeviceRepo& repo = DeviceRepo::instance();
    repo.openDb();
    repo.readDB();
    repo.newWirelessSensor(address, 1, "bench-base");
    const std::shared_ptr<WirelessSensor> node = repo.findWirelessSensor(std::to_string(address));
    const std::string name = node->name();
    const auto now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    for (int arg = 1; arg + 1 < argc; arg += 2)
    {
        const std::shared_ptr<Channel> channel = node->ensureChannel(argv[arg]);
        const std::uint64_t points = std::strtoull(argv[arg + 1], nullptr, 10);
        const std::uint64_t first = now - points * millisecond;
        for (std::uint64_t i = 0; i < points; ++i)
        {
            const double x = static_cast<double>(i);
            const auto value = static_cast<float>(std::sin(x * 0.0007) * 10 + std::sin(x * 0.31) + (i % 97) * 0.01);
            channel->addDataPoint(vexa::Timestamp(first + i * millisecond, vexa::Timestamp::EPOCH_UNIX), rate,
                                  vexa::DataPoint(vexa::valueType_float, value), ValueFormat::float32, true);
        }
    }
    repo.shutdown();
    std::printf("%s\n", name.c_str());
    return 0;
}
