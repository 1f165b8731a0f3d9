// The library as a foreign program uses it: loaded by path, entry points found by
// name, called without any toolkit application of the caller's own.

#include "common/comtypes.h"
#include "testing/core/SignIn.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <utime.h>

namespace {

using GetRtfFn = void (*)(const char*, const char*, const char*, const char*);
using ExecuteFn = void (*)(const char*, const char*);

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = ::dlopen(LUMBRA_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << ::dlerror();
        getRtf = reinterpret_cast<GetRtfFn>(::dlsym(handle_, "GetRtfPersonal"));
        execute = reinterpret_cast<ExecuteFn>(::dlsym(handle_, "ExecutePersonal"));
        ASSERT_NE(getRtf, nullptr);
        ASSERT_NE(execute, nullptr);
        const char* tmp = std::getenv("TMPDIR");
        oldTmp_ = tmp ? std::optional<std::string>(tmp) : std::nullopt;
        ::setenv("TMPDIR", tmpDir.Path().c_str(), 1);
    }
    void TearDown() override {
        if (oldTmp_)
            ::setenv("TMPDIR", oldTmp_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        if (handle_)
            ::dlclose(handle_);
    }

    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        // Files only: the toolkit may make its runtime folder here.
        for (const auto& e : std::filesystem::directory_iterator(tmpDir.Path()))
            if (e.is_regular_file())
                names.push_back(e.path().filename().string());
        return names;
    }

    GetRtfFn getRtf = nullptr;
    ExecuteFn execute = nullptr;
    TempDir dir;
    TempDir tmpDir;

private:
    void* handle_ = nullptr;
    std::optional<std::string> oldTmp_;
};

// Drops the display for the length of a test: the library must then draw offscreen.
class NoDisplay {
public:
    NoDisplay() {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
    }
    ~NoDisplay() {
        for (const auto& [name, value] : saved_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

PersonalResultFile Result(const std::string& section) {
    return MakeResult({{section, 1, 1, 3, "Первый вопрос", "да", 5},
                       {section, 0, 2, 1, "Второй вопрос", "нет", 65}});
}

TEST_F(Library, GetRtfPersonalWritesTheExtendedProtocolAndStartsNothing) {
    SaveResult(dir.File("res.bin"), Result("Механика"));
    RegistrationLayout layout;
    layout.List1Caption = C("Класс");
    WriteRegistrationLayoutFile(dir.File("spr.cf2"), layout);
    // The caller's strings may go away right after the call.
    std::string work = dir.Path() + "/", res = dir.File("res.bin"), out = dir.File("out.rtf"),
                cfg = dir.File("spr.cf2");
    getRtf(work.c_str(), res.c_str(), out.c_str(), cfg.c_str());
    work.assign(work.size(), 'x');

    const auto lines = SplitLines(PlainLines(ReadWholeFile(dir.File("out.rtf"))));
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[5], "Класс: 11-А");
    const std::vector<std::string> tail(lines.end() - 10, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Анализ ответов:",
                        "Раздел (тема): Механика",
                        "Вопрос № 1",
                        "Первый вопрос",
                        "Ответ правильный (набрано баллов: 1.00; время ответа: 0 мин. 5 сек.).",
                        "да",
                        "Вопрос № 2",
                        "Второй вопрос",
                        "Ответ неправильный (набрано баллов: 0.00 из 2.00; время ответа: 1 мин. "
                        "5 сек.).",
                        "нет",
                    }));
    // No temp protocol and nothing handed to the desktop.
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(Library, EveryCallStandsAlone) {
    SaveResult(dir.File("one.bin"), Result("Оптика"));
    SaveResult(dir.File("two.bin"), Result("Акустика"));
    const std::string work = dir.Path() + "/";
    getRtf(work.c_str(), dir.File("one.bin").c_str(), dir.File("one.rtf").c_str(), "");
    getRtf(work.c_str(), dir.File("two.bin").c_str(), dir.File("two.rtf").c_str(), nullptr);
    const std::string one = PlainLines(ReadWholeFile(dir.File("one.rtf")));
    const std::string two = PlainLines(ReadWholeFile(dir.File("two.rtf")));
    EXPECT_NE(one.find("Раздел (тема): Оптика"), std::string::npos);
    EXPECT_EQ(two.find("Оптика"), std::string::npos);
    EXPECT_NE(two.find("Раздел (тема): Акустика"), std::string::npos);
}

TEST_F(Library, PathsArriveInCodePage1251) {
    const std::string folder = dir.File("Отчёт");
    std::filesystem::create_directory(folder);
    SaveResult(folder + "/Результат.bin", Result("Статика"));
    const std::string work = C(folder + "/");
    getRtf(work.c_str(), C(folder + "/Результат.bin").c_str(), C(folder + "/Протокол.rtf").c_str(),
           "");
    EXPECT_NE(PlainLines(ReadWholeFile(folder + "/Протокол.rtf")).find("Статика"),
              std::string::npos);
}

TEST_F(Library, WithoutADisplayTheCallDrawsOffscreenAndNeverWaits) {
    SaveResult(dir.File("res.bin"), Result("Механика"));
    {
        NoDisplay none;
        // A missing result file would show a message; no one could answer it here.
        getRtf(dir.Path().c_str(), dir.File("missing.bin").c_str(), dir.File("x.rtf").c_str(), "");
        getRtf(dir.Path().c_str(), dir.File("res.bin").c_str(), dir.File("res.rtf").c_str(), "");
        // The library leaves the environment as it found it.
        EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
        // A window to be shown needs a display: nothing is shown, nothing waits.
        execute(dir.Path().c_str(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.rtf")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("res.rtf")));
}

TEST_F(Library, OldProtocolFilesAreRemovedAtTheNextCall) {
    const std::string old = tmpDir.Path() + "/~abc123.doc";
    const std::string fresh = tmpDir.Path() + "/~abc124.doc";
    WriteWholeFile(old, "{\\rtf1}");
    WriteWholeFile(fresh, "{\\rtf1}");
    const std::time_t past = std::time(nullptr) - 3600;
    utimbuf t{past, past};
    ASSERT_EQ(::utime(old.c_str(), &t), 0);
    SaveResult(dir.File("res.bin"), Result("Механика"));
    getRtf(dir.Path().c_str(), dir.File("res.bin").c_str(), dir.File("res.rtf").c_str(), "");
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(fresh));
}

}  // namespace
