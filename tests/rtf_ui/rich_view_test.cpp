#include "common/Rtf.h"
#include "common/comtypes.h"
#include "common/ui/RichView.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

std::string Sample(const char* name) {
    return ReadWholeFile(std::string(VESKOR_TEST_DATA "/rtf/") + name);
}

std::string LongParagraphs() {
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "\\'f1\\'eb\\'ee\\'e2\\'ee ";  // "слово "
    return "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 DejaVu Sans;}}\\f0\\fs24 " +
           words + "\\par short\\line break\\par last\\par}";
}

TEST(RichView, LoadsRichTextAndGivesPlainText) {
    RichView view;
    view.LoadRtf(Sample("question.rtf"));
    EXPECT_EQ(view.PlainText(), QString::fromUtf8("Вопрос 1\r\nКакой город является столицей "
                                                  "России?\r\nВыберите один вариант ответа."));
    EXPECT_EQ(view.document()->blockCount(), 3);
    EXPECT_TRUE(view.isReadOnly());
    view.Clear();
    EXPECT_TRUE(view.PlainText().isEmpty());
    EXPECT_TRUE(view.document()->isEmpty());
}

TEST(RichView, PlainBytesAreShownAsCp1251Text) {
    RichView view;
    view.LoadRtf("\xcf\xf0\xe8\xe2\xe5\xf2\r\n\xec\xe8\xf0");
    EXPECT_EQ(view.PlainText(), QString::fromUtf8("Привет\r\nмир"));
    EXPECT_EQ(view.document()->blockCount(), 2);
}

TEST(RichView, RefusedRichTextThrowsAndLeavesTheViewEmpty) {
    RichView view;
    view.LoadRtf(Sample("question.rtf"));
    EXPECT_THROW(view.LoadRtf("{\\rtf1 " + std::string(3000, '{')), RtfError);
    EXPECT_TRUE(view.PlainText().isEmpty());
    EXPECT_TRUE(view.document()->isEmpty());
}

TEST(RichView, LineCountFollowsTheWidth) {
    RichView view;
    view.LoadRtf(LongParagraphs());
    // Wide enough for every paragraph: one line each, plus the forced break.
    EXPECT_EQ(view.LineCountAtWidth(100000), 4);
    EXPECT_EQ(view.LineCountAtWidth(-1), 4);
    const int narrow = view.LineCountAtWidth(200);
    const int narrower = view.LineCountAtWidth(100);
    EXPECT_GT(narrow, 6);
    EXPECT_GT(narrower, narrow);
    // The count is of the layout the widget shows.
    view.resize(216, 400);
    view.show();
    QApplication::processEvents();
    const int shown = view.DisplayedLineCount();
    EXPECT_EQ(shown, view.LineCountAtWidth(view.viewport()->width()));
    EXPECT_GT(shown, 6);
    view.SetWordWrap(false);
    EXPECT_FALSE(view.WordWrap());
    EXPECT_EQ(view.DisplayedLineCount(), 4);
    view.SetWordWrap(true);
    EXPECT_EQ(view.DisplayedLineCount(), shown);
}

TEST(RichView, TableRowCountsItsTallestCell) {
    RichView view;
    view.LoadRtf("{\\rtf1 before\\par\\trowd\\cellx3000\\cellx6000\\pard\\intbl a\\par b\\par c\\cell"
                 " d\\cell\\row\\trowd\\cellx3000\\cellx6000\\pard\\intbl e\\cell f\\cell\\row"
                 "\\pard after\\par}");
    EXPECT_EQ(view.LineCountAtWidth(100000), 1 + 3 + 1 + 1);
}

TEST(RichView, HeightGrowsWithContentAndDefaultFont) {
    RichView view;
    view.SetDefaultFontHeight(12);
    EXPECT_EQ(view.DefaultFontHeight(), 12);
    EXPECT_EQ(view.document()->defaultFont().pixelSize(), 12);
    view.resize(300, 200);
    view.LoadRtf("{\\rtf1 one\\par}");
    const int one = view.DocumentHeight();
    view.LoadRtf("{\\rtf1 one\\par two\\par three\\par}");
    const int three = view.DocumentHeight();
    EXPECT_GT(one, 0);
    EXPECT_GT(three, one * 2);
}

// Renders each sample offscreen into the build tree, for a person to look at.
TEST(RichView, RendersSamplesToImages) {
    const QString dir = QStringLiteral(VESKOR_BUILD_DIR "/rtf_ui_shots");
    QDir().mkpath(dir);
    for (const char* name : {"question.rtf", "table.rtf", "picture.rtf", "mixed.rtf"}) {
        RichView view;
        view.resize(520, 300);
        view.LoadRtf(Sample(name));
        view.show();
        QApplication::processEvents();
        const QPixmap shot = view.grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(dir + "/" + QString::fromLatin1(name) + ".png")) << name;
    }
}

}  // namespace
