// Hot byte paths of the device library: packet checksums and big-endian reads from a receive buffer.
#include "vexa/core/ByteStream.h"
#include "vexa/core/DataBuffer.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{

// The generator starts from the fixed seed 1, so each run measures the same bytes and results can
// be compared between runs.
vexa::Bytes randomBytes(size_t count)
{
    std::mt19937 random(1);
    vexa::Bytes bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

void fletcherOverPacket(benchmark::State& state)
{
    const vexa::ByteStream packet(randomBytes(256));
    for (auto _ : state)
        benchmark::DoNotOptimize(packet.fletcherChecksum(packet.size() - 1));
    state.SetBytesProcessed(int64_t(state.iterations()) * packet.size());
}
BENCHMARK(fletcherOverPacket);

void crc32OverMebibyte(benchmark::State& state)
{
    const vexa::ByteStream data(randomBytes(1 << 20));
    for (auto _ : state)
        benchmark::DoNotOptimize(data.crc32(data.size() - 1));
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(crc32OverMebibyte);

void bigEndianBufferReads(benchmark::State& state)
{
    vexa::DataBuffer buffer(randomBytes(64 * 1024));
    for (auto _ : state)
    {
        // Without the rewind, the second iteration would start at the 2 bytes the first one left
        // over and read nothing.
        buffer.setReadPosition(0);
        uint64_t sum = 0;
        double floats = 0;
        // One pass takes 2 + 4 + 4 + 4 = 14 bytes; asking for all 14 up front keeps a read from
        // running off the end.
        while (buffer.bytesRemaining() >= 14)
        {
            sum += buffer.read_uint16();
            sum += buffer.read_uint32();
            floats += buffer.read_float();
            sum += buffer.read_uint32();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(floats);
    }
    // The integer division counts whole passes: 65536 / 14 gives 4681, so 65534 bytes per
    // iteration, not the full buffer.
    state.SetBytesProcessed(int64_t(state.iterations()) * (64 * 1024 / 14) * 14);
}
BENCHMARK(bigEndianBufferReads);

} // namespace
