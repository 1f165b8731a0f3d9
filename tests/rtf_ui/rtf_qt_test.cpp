#include "common/Rtf.h"
#include "common/comtypes.h"
#include "common/ui/RtfQt.h"

#include <QImage>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

std::string Sample(const char* name) {
    return ReadWholeFile(std::string(VESKOR_TEST_DATA "/rtf/") + name);
}

// Every text fragment of the document with its format, in order (tables included).
std::vector<QTextFragment> Fragments(const QTextDocument& doc) {
    std::vector<QTextFragment> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out.push_back(it.fragment());
    return out;
}

QTextFragment FindFragment(const QTextDocument& doc, const QString& text) {
    for (const QTextFragment& f : Fragments(doc))
        if (f.text() == text)
            return f;
    return {};
}

QTextTable* FirstTable(const QTextDocument& doc) {
    for (QTextFrame* f : doc.rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f))
            return t;
    return nullptr;
}

TEST(RtfQt, CharacterFormatsReachTheDocument) {
    QTextDocument doc;
    RtfToTextDocument(
        ReadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1 Courier New;}}"
                "{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs20 plain \\b bold\\b0  "
                "{\\cf1 red} {\\i\\ul\\strike deco} {\\f1\\fs36 big} x{\\super 2}"
                "{\\highlight1 mark}}"),
        doc);
    const QTextFragment plain = FindFragment(doc, "plain ");
    ASSERT_TRUE(plain.isValid());
    EXPECT_EQ(plain.charFormat().fontWeight(), QFont::Normal);
    EXPECT_EQ(plain.charFormat().fontPointSize(), 10.0);
    EXPECT_EQ(plain.charFormat().fontFamilies().toStringList(), QStringList{"Arial"});
    const QTextFragment bold = FindFragment(doc, "bold");
    ASSERT_TRUE(bold.isValid());
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    const QTextFragment red = FindFragment(doc, "red");
    ASSERT_TRUE(red.isValid());
    EXPECT_EQ(red.charFormat().foreground().color(), QColor(255, 0, 0));
    const QTextCharFormat deco = FindFragment(doc, "deco").charFormat();
    EXPECT_TRUE(deco.fontItalic());
    EXPECT_TRUE(deco.fontUnderline());
    EXPECT_TRUE(deco.fontStrikeOut());
    const QTextCharFormat big = FindFragment(doc, "big").charFormat();
    EXPECT_EQ(big.fontPointSize(), 18.0);
    EXPECT_EQ(big.fontFamilies().toStringList(), QStringList{"Courier New"});
    EXPECT_EQ(FindFragment(doc, "2").charFormat().verticalAlignment(),
              QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(FindFragment(doc, "mark").charFormat().background().color(), QColor(255, 0, 0));
}

TEST(RtfQt, ParagraphsAlignmentIndentsAndLineBreaks) {
    QTextDocument doc;
    RtfToTextDocument(ReadRtf("{\\rtf1 \\qc\\li720\\ri300\\fi-360\\sb150\\sa75 one\\line two\\par"
                              "\\pard\\qr r\\par\\pard\\qj j\\par}"),
                      doc);
    ASSERT_EQ(doc.blockCount(), 3);
    const QTextBlockFormat first = doc.begin().blockFormat();
    EXPECT_EQ(first.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(first.leftMargin(), 48.0);
    EXPECT_EQ(first.rightMargin(), 20.0);
    EXPECT_EQ(first.textIndent(), -24.0);
    EXPECT_EQ(first.topMargin(), 10.0);
    EXPECT_EQ(first.bottomMargin(), 5.0);
    EXPECT_EQ(doc.begin().text(), QString("one") + QChar::LineSeparator + "two");
    EXPECT_EQ(doc.begin().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(doc.lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignJustify);
}

TEST(RtfQt, TableBecomesQTextTable) {
    QTextDocument doc;
    RtfToTextDocument(ReadRtf(Sample("table.rtf")), doc);
    QTextTable* table = FirstTable(doc);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 3);
    auto cellText = [&](int r, int c) {
        const QTextTableCell cell = table->cellAt(r, c);
        QTextCursor cur = cell.firstCursorPosition();
        cur.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cur.selectedText();
    };
    EXPECT_EQ(cellText(0, 2), QString::fromUtf8("Обозначение"));
    EXPECT_EQ(cellText(1, 0), QString::fromUtf8("Сила"));
    EXPECT_EQ(cellText(2, 1), QString::fromUtf8("килограмм"));
    const auto widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 3);
    EXPECT_EQ(widths[0].type(), QTextLength::FixedLength);
    EXPECT_NEAR(widths[1].rawValue(), 2000 / 15.0, 0.01);
    // Paragraphs before and after the table keep their places.
    EXPECT_EQ(doc.begin().text(), QString::fromUtf8("Сравните величины:"));
    EXPECT_EQ(doc.lastBlock().text(), QString::fromUtf8("Конец таблицы."));
}

TEST(RtfQt, PicturesBecomeImagesOfTheirSize) {
    QTextDocument doc;
    RtfToTextDocument(ReadRtf(Sample("picture.rtf")), doc);
    std::vector<QTextImageFormat> images;
    for (const QTextFragment& f : Fragments(doc))
        if (f.charFormat().isImageFormat())
            images.push_back(f.charFormat().toImageFormat());
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].width(), 48.0);
    EXPECT_EQ(images[0].height(), 32.0);
    const QImage png = doc.resource(QTextDocument::ImageResource, QUrl(images[0].name())).value<QImage>();
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(24, 16));
    EXPECT_EQ(QColor(png.pixel(5, 8)), QColor(0xdd, 0x22, 0x22));
    // The metafile: a framed box of its goal size.
    EXPECT_EQ(images[1].width(), 96.0);
    EXPECT_EQ(images[1].height(), 48.0);
    const QImage box = doc.resource(QTextDocument::ImageResource, QUrl(images[1].name())).value<QImage>();
    ASSERT_EQ(box.size(), QSize(96, 48));
    EXPECT_NE(box.pixel(0, 0), box.pixel(40, 20));
}

TEST(RtfQt, BrokenPictureBytesGiveABoxAndHugeSizesAreBounded) {
    QTextDocument doc;
    RtfToTextDocument(ReadRtf("{\\rtf1 {\\pict\\pngblip\\picwgoal300\\pichgoal150 00112233}"
                              "{\\pict\\wmetafile8\\picwgoal2147483647\\pichgoal2147483647 00}}"),
                      doc);
    std::vector<QTextImageFormat> images;
    for (const QTextFragment& f : Fragments(doc))
        if (f.charFormat().isImageFormat())
            images.push_back(f.charFormat().toImageFormat());
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].width(), 20.0);
    EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(images[0].name()))
                     .value<QImage>()
                     .isNull());
    EXPECT_LE(images[1].width(), 4000.0);
    EXPECT_LE(images[1].height(), 4000.0);
}

TEST(RtfQt, HostileSizesStayBounded) {
    // A hundred boxes of 200 by 200 pixels, all of different heights: only a few get
    // an image of their own before the pixel budget runs out.
    std::string rtf = "{\\rtf1 ";
    for (int i = 0; i < 100; ++i)
        rtf += "{\\pict\\wmetafile8\\picwgoal60000\\pichgoal" + std::to_string(60000 - i * 15) + " 00}";
    rtf += "}";
    QTextDocument doc;
    RtfToTextDocument(ReadRtf(rtf), doc);
    QSet<QString> names;
    int images = 0;
    for (const QTextFragment& f : Fragments(doc)) {
        if (!f.charFormat().isImageFormat())
            continue;
        const QTextImageFormat img = f.charFormat().toImageFormat();
        EXPECT_EQ(img.width(), 4000.0);
        names.insert(img.name());
        ++images;
    }
    EXPECT_EQ(images, 100);
    EXPECT_LT(names.size(), 10);
}

TEST(RtfQt, RowWiderThanARichEditTableIsShownAsLines) {
    std::string row = "\\trowd\\pard\\intbl ";
    for (int c = 0; c < 70; ++c)
        row += "c" + std::to_string(c) + "\\cell ";
    QTextDocument doc;
    RtfToTextDocument(ReadRtf("{\\rtf1 " + row + "\\row" + row + "\\row\\pard end\\par}"), doc);
    EXPECT_EQ(FirstTable(doc), nullptr);
    ASSERT_EQ(doc.blockCount(), 3);
    EXPECT_TRUE(doc.begin().text().startsWith("c0\tc1\tc2\t"));
    EXPECT_EQ(doc.lastBlock().text(), "end");
}

}  // namespace
