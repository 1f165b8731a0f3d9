#include "PanelsFixture.h"

#include "common/comtypes.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class AttachmentTest : public PanelsTest {
protected:
    AttachmentTest() {
        oldTmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        hadTmp_ = std::getenv("TMPDIR") != nullptr;
        setenv("TMPDIR", tmp.Path().c_str(), 1);
        previous_ = SetShellResponder([this](const ShellRequest& r) {
            opened.push_back(r);
            return true;
        });
    }
    ~AttachmentTest() override {
        panels.reset();  // deletes its temp copy while TMPDIR still points here
        SetShellResponder(previous_);
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    static Question WithAttachment(const std::string& name, const std::string& bytes) {
        Question q = ChoiceQuestion({{"a", 1}}, 0, 1);
        q.AttachmentName = name;
        q.Attachment = bytes;
        return q;
    }

    // What lies in the run's private folder, under TMPDIR.
    std::vector<fs::path> FilesInTemp() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(TempPath()))
            out.push_back(e.path());
        return out;
    }

    TempDir tmp;
    std::vector<ShellRequest> opened;

private:
    ShellResponder previous_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

struct NameCase {
    const char* name;
    const char* ending;  // what the temp file's name ends with
};

TEST_F(AttachmentTest, TheTempCopyStaysInTheTempFolderWhateverTheName) {
    for (const NameCase& c : {NameCase{"../../x.sh", ".sh"}, NameCase{"a/../../../etc/passwd", "._etc_passwd"},
                              NameCase{"movie.avi", ".avi"}, NameCase{"noext", ""},
                              NameCase{"dir.v2/../../y", "._y"}}) {
        SCOPED_TRACE(c.name);
        opened.clear();
        Question q = WithAttachment(c.name, std::string("data\0with zero", 14));
        panels->OpenAttachment(q);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].kind, ShellRequest::Document);
        const fs::path p = opened[0].path;
        EXPECT_EQ(p, fs::path(panels->AttachmentTempFile()));
        EXPECT_EQ(fs::canonical(p.parent_path()), fs::canonical(TempPath()));
        EXPECT_EQ(fs::canonical(p.parent_path().parent_path()), fs::canonical(tmp.Path()));
        const std::string file = p.filename().string();
        EXPECT_EQ(file.front(), '~');
        EXPECT_TRUE(file.size() >= std::string(c.ending).size() &&
                    file.compare(file.size() - std::string(c.ending).size(), std::string::npos,
                                 c.ending) == 0)
            << file;
        EXPECT_EQ(ReadWholeFile(p.string()), q.Attachment);
        EXPECT_EQ(FilesInTemp().size(), 1u);  // the one before is gone
    }
}

TEST_F(AttachmentTest, OpeningTwiceLeavesOnlyTheSecondCopyAndMovingOnDeletesIt) {
    Question q = WithAttachment("a.txt", "one");
    panels->OpenAttachment(q);
    const std::string first = panels->AttachmentTempFile();
    panels->OpenAttachment(q);
    EXPECT_NE(panels->AttachmentTempFile(), first);
    EXPECT_EQ(FilesInTemp(), std::vector<fs::path>{fs::path(panels->AttachmentTempFile())});
    panels->DeleteAttachmentTempFile();
    EXPECT_TRUE(FilesInTemp().empty());
}

TEST_F(AttachmentTest, AutomaticOpeningOnlyWhenBothFlagsAreSet) {
    struct Case {
        uint8_t autoOpen;
        bool allowed;
        size_t opens;
    };
    for (const Case& c : {Case{1, true, 1}, Case{1, false, 0}, Case{0, true, 0}}) {
        opened.clear();
        Question q = WithAttachment("a.txt", "x");
        q.AutoOpen = c.autoOpen;
        Show(q, c.allowed);
        EXPECT_EQ(opened.size(), c.opens);
    }
    Question none = ChoiceQuestion({{"a", 1}}, 0, 1);
    none.AutoOpen = 1;
    opened.clear();
    Show(none);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(panels->HasAttachment(none));
}

TEST_F(AttachmentTest, AFileThatCannotBeMadeIsReported) {
    Question q = WithAttachment("x." + std::string(400, 'e'), "x");
    MessageScript script;
    panels->OpenAttachment(q);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, U("Не удалось открыть прикрепленный файл."));
    EXPECT_EQ(script.Shown()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(FilesInTemp().empty());
}

}  // namespace
