// A 4 MiB resource read from the running program against the same bytes read
// from a plain file.
#include "common/ResBundle.h"
#include "common/comtypes.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ReadPlain(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    std::string out(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
        if (r <= 0)
            break;
        got += size_t(r);
    }
    ::close(fd);
    return out;
}

void BM_SelfResource(benchmark::State& state) {
    for (auto _ : state) {
        auto data = ReadSelfResource(RT_RCDATA_TYPE, "TEST1");
        if (!data || data->size() != 4u << 20)
            state.SkipWithError("the program carries no 4 MiB TEST1");
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (4 << 20));
}

void BM_PlainFile(benchmark::State& state) {
    for (auto _ : state) {
        std::string data = ReadPlain(BENCH_RESOURCE_FILE);
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (4 << 20));
}

void BM_PlainFileReadWholeFile(benchmark::State& state) {
    for (auto _ : state) {
        std::string data = ReadWholeFile(BENCH_RESOURCE_FILE);
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (4 << 20));
}

// The first read of the program's resources parses its directory.
void BM_SelfDirectoryFirstUse(benchmark::State& state) {
    for (auto _ : state) {
        ResourceFile f("/proc/self/exe");
        benchmark::DoNotOptimize(f.Find(RT_RCDATA_TYPE, "TEST1"));
    }
}

}  // namespace

BENCHMARK(BM_SelfResource);
BENCHMARK(BM_PlainFile);
BENCHMARK(BM_PlainFileReadWholeFile);
BENCHMARK(BM_SelfDirectoryFirstUse);
BENCHMARK_MAIN();
