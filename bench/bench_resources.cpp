// A 4 MiB resource read from the running program against the same bytes read
// from a copy of the program file: the same bytes at the same place of a file
// of the same size, so the page cache holds (or lacks) both alike.
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

struct Copy {
    TempDir dir;
    std::string path = dir.File("program-copy");
    uint64_t offset = 0, size = 0;
    Copy() {
        std::filesystem::copy_file("/proc/self/exe", path);
        if (const ResourceEntry* e = SelfResourceDirectory().Find(RT_RCDATA_TYPE, "TEST1")) {
            offset = e->offset;
            size = e->size;
        }
    }
};

const Copy& ProgramCopy() {
    static const Copy copy;
    return copy;
}

// The resource's bytes read from the copy, opened afresh as a file is.
std::string ReadFromCopy(const Copy& c) {
    std::string out(size_t(c.size), '\0');
    const int fd = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t r = ::pread(fd, out.data() + got, out.size() - got, off_t(c.offset + got));
        if (r <= 0)
            break;
        got += size_t(r);
    }
    ::close(fd);
    out.resize(got);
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

void BM_CopyOfTheProgram(benchmark::State& state) {
    const Copy& c = ProgramCopy();
    for (auto _ : state) {
        std::string data = ReadFromCopy(c);
        if (data.size() != 4u << 20)
            state.SkipWithError("the copy holds no 4 MiB TEST1");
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
BENCHMARK(BM_CopyOfTheProgram);
BENCHMARK(BM_SelfDirectoryFirstUse);
BENCHMARK_MAIN();
