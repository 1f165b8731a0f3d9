// Crc32 against zlib's crc32, and Tbzip2::Decompress against a direct libbz2
// call, each pair on the same data.
#include "common/CRCUnit.h"
#include "common/Tbzip2.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string MakeData(size_t n) {
    std::string s(n, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Text-like: a small alphabet keeps bzip2 at a realistic ratio.
        s[i] = static_cast<char>("abcdefgh ijklmno\r\npqrstu.,"[x % 26]);
    }
    return s;
}

const std::string& CrcData() {
    static const std::string data = MakeData(size_t(64) << 20);
    return data;
}

constexpr size_t kBzSize = size_t(16) << 20;

const std::string& BzPacked() {
    static const std::string packed = Tbzip2::Compress(MakeData(kBzSize));
    return packed;
}

void BM_Crc32_Own(benchmark::State& state) {
    const std::string& d = CrcData();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(d.data(), d.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_Crc32_Zlib(benchmark::State& state) {
    const std::string& d = CrcData();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(d.data()), d.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_Bzip2_Tbzip2(benchmark::State& state) {
    const std::string& packed = BzPacked();
    for (auto _ : state) {
        std::string out = Tbzip2::Decompress(packed);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBzSize));
}

void BM_Bzip2_Direct(benchmark::State& state) {
    const std::string& packed = BzPacked();
    for (auto _ : state) {
        // The direct call is told the size in advance: the best case for it.
        std::string out(kBzSize, '\0');
        unsigned int outLen = static_cast<unsigned int>(out.size());
        const int rc = BZ2_bzBuffToBuffDecompress(out.data(), &outLen,
                                                  const_cast<char*>(packed.data()),
                                                  static_cast<unsigned int>(packed.size()), 0, 0);
        if (rc != BZ_OK)
            state.SkipWithError("libbz2 failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBzSize));
}

// The machine is shared: the fastest repetition is the figure least disturbed
// by other load, so it is reported beside the mean.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(BM_Crc32_Own)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Crc32_Zlib)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Bzip2_Tbzip2)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Bzip2_Direct)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

BENCHMARK_MAIN();
