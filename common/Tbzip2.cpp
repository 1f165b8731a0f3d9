#include "common/Tbzip2.h"

// Only the stream structure and the return codes come from the header; every
// entry point is bound at run time, so nothing here links libbz2.
#include <bzlib.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <mutex>

namespace {

using CompressInitFn = int (*)(bz_stream*, int, int, int);
using CompressFn = int (*)(bz_stream*, int);
using CompressEndFn = int (*)(bz_stream*);
using DecompressInitFn = int (*)(bz_stream*, int, int);
using DecompressFn = int (*)(bz_stream*);
using DecompressEndFn = int (*)(bz_stream*);

constexpr int kBlockSize = 1;
constexpr int kWorkFactor = 0;
constexpr size_t kBufferSize = 32 * 1024;
constexpr size_t kGrowStep = size_t(1) << 20;
// avail_in / avail_out are 32-bit counters.
constexpr size_t kMaxChunk = size_t(1) << 30;

struct BzApi {
    CompressInitFn compressInit = nullptr;
    CompressFn compress = nullptr;
    CompressEndFn compressEnd = nullptr;
    DecompressInitFn decompressInit = nullptr;
    DecompressFn decompress = nullptr;
    DecompressEndFn decompressEnd = nullptr;
    std::string from;
};

std::string DefaultProgramFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

template <typename Fn>
bool Bind(void* handle, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    return fn != nullptr;
}

// A bound library stays loaded for the life of the process: a caller on another
// thread may still be inside it when the program folder changes.
class Loader {
public:
    const BzApi& Get() {
        if (const BzApi* api = current_.load(std::memory_order_acquire))
            return *api;
        std::lock_guard<std::mutex> lock(mutex_);
        if (const BzApi* api = current_.load(std::memory_order_relaxed))
            return *api;
        const std::string folder = folder_.empty() ? DefaultProgramFolder() : folder_;
        const std::string candidates[] = {folder + "/libbz2.dll", "libbz2.so.1.0",
                                          "libbz2.so.1"};
        for (const std::string& name : candidates) {
            void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                continue;
            BzApi api;
            if (Bind(handle, "BZ2_bzCompressInit", api.compressInit) &&
                Bind(handle, "BZ2_bzCompress", api.compress) &&
                Bind(handle, "BZ2_bzCompressEnd", api.compressEnd) &&
                Bind(handle, "BZ2_bzDecompressInit", api.decompressInit) &&
                Bind(handle, "BZ2_bzDecompress", api.decompress) &&
                Bind(handle, "BZ2_bzDecompressEnd", api.decompressEnd)) {
                api.from = name;
                loaded_.push_back(api);
                current_.store(&loaded_.back(), std::memory_order_release);
                return loaded_.back();
            }
            dlclose(handle);
        }
        throw Bzip2Error("libbz2 cannot be loaded");
    }

    void SetFolder(const std::string& folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (folder == folder_)
            return;
        folder_ = folder;
        current_.store(nullptr, std::memory_order_release);
    }

    std::string From() {
        const BzApi* api = current_.load(std::memory_order_acquire);
        return api ? api->from : std::string();
    }

private:
    std::mutex mutex_;
    std::string folder_;
    std::deque<BzApi> loaded_;
    std::atomic<const BzApi*> current_{nullptr};
};

Loader& TheLoader() {
    static Loader loader;
    return loader;
}

unsigned int Chunk(size_t n) { return static_cast<unsigned int>(std::min(n, kMaxChunk)); }

// Grows out so that at least some room follows `used`, never past `limit`;
// points the stream's output window at that room.
void GrowOutput(std::string& out, size_t used, size_t limit, bz_stream& s) {
    if (out.size() == used) {
        const size_t want = std::max(out.size() * 2, kBufferSize);
        out.resize(std::min(want, limit));
    }
    s.next_out = out.data() + used;
    s.avail_out = Chunk(out.size() - used);
}

}  // namespace

std::string Tbzip2::Compress(std::string_view data) {
    const BzApi& api = TheLoader().Get();
    bz_stream s{};
    if (api.compressInit(&s, kBlockSize, 0, kWorkFactor) != BZ_OK)
        throw Bzip2Error("bzip2 compressor cannot start");
    struct End {
        const BzApi& api;
        bz_stream& s;
        ~End() { api.compressEnd(&s); }
    } end{api, s};

    std::string out;
    size_t used = 0;
    size_t fed = 0;
    for (;;) {
        if (s.avail_in == 0 && fed < data.size()) {
            s.next_in = const_cast<char*>(data.data() + fed);
            s.avail_in = Chunk(data.size() - fed);
            fed += s.avail_in;
        }
        // The final chunk is handed over with BZ_FINISH and must stay unchanged
        // until the stream ends.
        const int action = fed == data.size() ? BZ_FINISH : BZ_RUN;
        if (s.avail_out == 0)
            GrowOutput(out, used, SIZE_MAX, s);
        char* before = s.next_out;
        const int rc = api.compress(&s, action);
        used += static_cast<size_t>(s.next_out - before);
        if (rc == BZ_STREAM_END)
            break;
        if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK)
            throw Bzip2Error("bzip2 compression failed");
    }
    out.resize(used);
    return out;
}

std::string Tbzip2::Decompress(std::string_view data, size_t limit) {
    // An empty blob stands for empty content throughout the stored formats.
    if (data.empty())
        return {};
    const BzApi& api = TheLoader().Get();
    bz_stream s{};
    if (api.decompressInit(&s, 0, 0) != BZ_OK)
        throw Bzip2Error("bzip2 decompressor cannot start");
    struct End {
        const BzApi& api;
        bz_stream& s;
        ~End() { api.decompressEnd(&s); }
    } end{api, s};

    // Output goes straight into the result. When it is full, the next piece
    // goes to a small scratch buffer first: a stream that ends right at the
    // edge then costs no growth, and one over the limit is refused before
    // anything past the limit is allocated.
    std::string out;
    // Room for twice the input is reserved, not touched, so most streams grow
    // without moving. A larger guess would push big outputs into fresh memory
    // mappings on every call, whose page faults cost more than the moves.
    out.reserve(std::min(limit, std::max(kBufferSize, data.size() * 2)));
    std::string scratch;
    size_t used = 0;
    size_t fed = 0;
    for (;;) {
        if (s.avail_in == 0 && fed < data.size()) {
            s.next_in = const_cast<char*>(data.data() + fed);
            s.avail_in = Chunk(data.size() - fed);
            fed += s.avail_in;
        }
        const bool toScratch = used == out.size();
        if (toScratch) {
            scratch.resize(kBufferSize);
            s.next_out = scratch.data();
            s.avail_out = static_cast<unsigned int>(scratch.size());
        } else {
            s.next_out = out.data() + used;
            s.avail_out = Chunk(out.size() - used);
        }
        char* before = s.next_out;
        const unsigned int inBefore = s.avail_in;
        const int rc = api.decompress(&s);
        const size_t produced = static_cast<size_t>(s.next_out - before);
        if (toScratch && produced > 0) {
            if (produced > limit - used)
                throw Bzip2Error("bzip2 stream inflates beyond the limit");
            // Steps of at most 1 MB keep the zeroing ahead of the data short;
            // the string's own capacity still grows geometrically.
            const size_t step = std::clamp(out.size(), kBufferSize, kGrowStep);
            out.resize(std::min(limit, std::max(used + produced, out.size() + step)));
            std::copy_n(scratch.data(), produced, out.data() + used);
        }
        used += produced;
        if (rc == BZ_STREAM_END)
            break;
        if (rc != BZ_OK)
            throw Bzip2Error("bzip2 stream is damaged");
        if (s.avail_in == 0 && fed == data.size() && s.avail_out > 0)
            throw Bzip2Error("bzip2 stream is truncated");
        if (produced == 0 && s.avail_in == inBefore)
            throw Bzip2Error("bzip2 stream is damaged");
    }
    out.resize(used);
    // Callers keep many small results (one per question); the reserve above
    // must not stay attached to each of them.
    if (out.capacity() - used > used / 4 + kBufferSize)
        out.shrink_to_fit();
    return out;
}

void Tbzip2::CompressStream(TStream& source, TStream& destination) {
    std::string in(static_cast<size_t>(source.Remaining()), '\0');
    in.resize(source.Read(in.data(), in.size()));
    const std::string out = Compress(in);
    destination.Write(out.data(), out.size());
}

void Tbzip2::DecompressStream(TStream& source, TStream& destination, size_t limit) {
    std::string in(static_cast<size_t>(source.Remaining()), '\0');
    in.resize(source.Read(in.data(), in.size()));
    const std::string out = Decompress(in, limit);
    destination.Write(out.data(), out.size());
}

std::string Tbzip2::LoadedFrom() { return TheLoader().From(); }

void Tbzip2::SetProgramFolder(const std::string& folder) { TheLoader().SetFolder(folder); }
