#include "common/Tbzip2.h"

#include "tests/support/TempDir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string Text(size_t n) {
    static const std::string words[] = {"alpha ", "\xF2\xE5\xF1\xF2 ", "beta\r\n", "42 ",
                                        "{\\rtf1 ", "gamma "};
    std::string s;
    uint32_t seed = 17;
    while (s.size() < n) {
        seed = seed * 1103515245u + 12345u;
        s += words[(seed >> 16) % 6];
    }
    s.resize(n);
    return s;
}

std::string Noise(size_t n) {
    std::string s(n, '\0');
    uint32_t seed = 5;
    for (auto& c : s) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// The file the system library was loaded from, found through one of its symbols.
std::string SystemLibbz2Path() {
    void* h = dlopen("libbz2.so.1.0", RTLD_NOW | RTLD_LOCAL);
    if (!h)
        h = dlopen("libbz2.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return {};
    Dl_info info{};
    void* sym = dlsym(h, "BZ2_bzDecompress");
    std::string path = sym && dladdr(sym, &info) && info.dli_fname ? info.dli_fname : "";
    return path;
}

}  // namespace

TEST(Tbzip2, RoundTrips) {
    for (const std::string& data :
         {std::string(), std::string("a"), Text(1000), Noise(70000), Text(1 << 20),
          std::string(3 << 20, '\0')}) {
        const std::string packed = Tbzip2::Compress(data);
        ASSERT_GE(packed.size(), 4u);
        EXPECT_EQ(packed.substr(0, 4), "BZh1") << "block size 1";
        EXPECT_EQ(Tbzip2::Decompress(packed), data) << data.size();
    }
}

TEST(Tbzip2, EmptyInputDecompressesToNothing) {
    EXPECT_EQ(Tbzip2::Decompress(""), "");
}

TEST(Tbzip2, DamagedOrTruncatedStreamsAreRefused) {
    const std::string packed = Tbzip2::Compress(Text(50000));
    std::string flipped = packed;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    std::string badMagic = packed;
    badMagic[0] = 'X';
    const std::string cases[] = {
        flipped,
        badMagic,
        packed.substr(0, packed.size() - 1),
        packed.substr(0, packed.size() / 2),
        packed.substr(0, 4),
        "BZh",
        "plain text, not bzip2",
        std::string(1, '\0'),
    };
    for (const std::string& c : cases)
        EXPECT_THROW(Tbzip2::Decompress(c), Bzip2Error) << c.size();
}

TEST(Tbzip2, StopsAtTheEndOfTheFirstStream) {
    const std::string a = Tbzip2::Compress("first");
    const std::string b = Tbzip2::Compress("second");
    EXPECT_EQ(Tbzip2::Decompress(a + b), "first");
    EXPECT_EQ(Tbzip2::Decompress(a + "trailing garbage"), "first");
}

TEST(Tbzip2, OutputOverTheLimitIsRefused) {
    const std::string bomb = Tbzip2::Compress(std::string(4 << 20, 'A'));
    EXPECT_LT(bomb.size(), 1000u);
    EXPECT_THROW(Tbzip2::Decompress(bomb, 1 << 20), Bzip2Error);
    EXPECT_THROW(Tbzip2::Decompress(bomb, (4 << 20) - 1), Bzip2Error);
    EXPECT_EQ(Tbzip2::Decompress(bomb, 4 << 20).size(), size_t(4) << 20);
    EXPECT_THROW(Tbzip2::Decompress(Tbzip2::Compress("x"), 0), Bzip2Error);
    EXPECT_EQ(Tbzip2::Decompress(Tbzip2::Compress(""), 0), "");
}

TEST(Tbzip2, StreamFormsUseThePositions) {
    const std::string data = Text(100000);
    TMemoryStream src, packed, out;
    src.WriteBytes("skip");
    src.WriteBytes(data);
    src.Seek(4);
    packed.WriteBytes("head");
    Tbzip2::CompressStream(src, packed);
    packed.Seek(4);
    out.WriteBytes("pre");
    Tbzip2::DecompressStream(packed, out);
    EXPECT_EQ(out.Data(), "pre" + data);

    TMemoryStream empty, none;
    Tbzip2::DecompressStream(empty, none);
    EXPECT_EQ(none.Size(), 0);

    TMemoryStream broken(packed.Data().substr(4, 20)), sink;
    EXPECT_THROW(Tbzip2::DecompressStream(broken, sink), Bzip2Error);
    EXPECT_EQ(sink.Size(), 0);
}

TEST(Tbzip2, LoadsLibbz2DllFromTheProgramFolderFirst) {
    const std::string system = SystemLibbz2Path();
    ASSERT_FALSE(system.empty());
    TempDir dir;
    WriteWholeFile(dir.File("libbz2.dll"), ReadWholeFile(system));
    Tbzip2::SetProgramFolder(dir.Path());
    EXPECT_EQ(Tbzip2::Decompress(Tbzip2::Compress("via dll")), "via dll");
    EXPECT_EQ(Tbzip2::LoadedFrom(), dir.File("libbz2.dll"));

    // Something that is not a library there: the system one serves instead.
    TempDir broken;
    WriteWholeFile(broken.File("libbz2.dll"), "not a shared object");
    Tbzip2::SetProgramFolder(broken.Path());
    EXPECT_EQ(Tbzip2::Decompress(Tbzip2::Compress("system")), "system");
    EXPECT_EQ(Tbzip2::LoadedFrom().rfind("libbz2.so", 0), 0u) << Tbzip2::LoadedFrom();

    Tbzip2::SetProgramFolder("");
}

TEST(Tbzip2, FirstUseFromManyThreadsAtOnce) {
    // A folder change drops the bound library, so every thread below races to
    // load it again.
    TempDir dir;
    Tbzip2::SetProgramFolder(dir.Path());
    const std::string data = Text(200000);
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            try {
                results[i] = Tbzip2::Decompress(Tbzip2::Compress(data));
            } catch (const Bzip2Error& e) {
                results[i] = e.what();
            }
        });
    for (auto& t : threads)
        t.join();
    for (const std::string& r : results)
        EXPECT_EQ(r, data);
    Tbzip2::SetProgramFolder("");
}
