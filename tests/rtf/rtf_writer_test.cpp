#include "common/Rtf.h"
#include "common/RtfWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

RtfCharFormat Fmt(std::string font, int halfPoints = 24, bool bold = false) {
    RtfCharFormat f;
    f.font = std::move(font);
    f.halfPoints = halfPoints;
    f.bold = bold;
    return f;
}

RtfRun Text(std::string text, RtfCharFormat f = Fmt("Times New Roman")) {
    return RtfRun{std::move(text), std::move(f), -1};
}

RtfParagraph Para(std::vector<RtfRun> runs, RtfParaFormat f = {}) {
    return RtfParagraph{f, std::move(runs)};
}

TEST(RtfWriter, HeaderAndCyrillicAsTheControlWritesThem) {
    RtfComposer c;
    c.SetBold(true);
    c.AddLine("Привет, мир");
    const std::string rtf = WriteRtf(c.Document());
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl"
                        "{\\f0\\fnil\\fcharset204 Times New Roman;}}\r\n",
                        0),
              0u)
        << rtf;
    EXPECT_NE(rtf.find("\\viewkind4\\uc1\\pard\\plain\\b\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, "
                       "\\'ec\\'e8\\'f0\\par\r\n"),
              std::string::npos)
        << rtf;
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
    EXPECT_EQ(rtf.find("colortbl"), std::string::npos);
    for (char ch : rtf)
        EXPECT_LT(static_cast<unsigned char>(ch), 0x80u);
}

TEST(RtfWriter, CharactersOutside1251BecomeUnicodeWithFallback) {
    RtfComposer c;
    c.AddLine("€≥😀");
    const std::string rtf = WriteRtf(c.Document());
    EXPECT_NE(rtf.find("\\'88\\u8805?\\u-10179?\\u-8704?"), std::string::npos) << rtf;
}

TEST(RtfWriter, ComposerFormatsApplyToFollowingLines) {
    RtfComposer c;
    c.SetSize(12);
    c.SetBold(true);
    c.AddLine("Заголовок\r\nвторая строка");
    c.SetBold(false);
    c.SetSize(11);
    c.SetColor(RtfColor{0, 0, 255});
    c.SetUnderline(true);
    c.SetAlign(RtfAlign::Center);
    c.AddText("синий ");
    c.SetColor(std::nullopt);
    c.AddLine("чёрный");
    const RtfDocument d = ReadRtf(WriteRtf(c.Document()));
    EXPECT_EQ(d.PlainText(), "Заголовок\r\nвторая строка\r\nсиний чёрный");
    ASSERT_EQ(d.blocks.size(), 3u);
    const auto& first = std::get<RtfParagraph>(d.blocks[1]).runs.at(0).format;
    EXPECT_TRUE(first.bold);
    EXPECT_EQ(first.halfPoints, 24);
    EXPECT_EQ(first.font, "Times New Roman");
    const auto& last = std::get<RtfParagraph>(d.blocks[2]);
    EXPECT_EQ(last.format.align, RtfAlign::Center);
    ASSERT_EQ(last.runs.size(), 2u);
    EXPECT_EQ(last.runs[0].format.color, (RtfColor{0, 0, 255}));
    EXPECT_TRUE(last.runs[0].format.underline);
    EXPECT_EQ(last.runs[0].format.halfPoints, 22);
    EXPECT_FALSE(last.runs[1].format.color.has_value());
}

RtfParaFormat ParaFmt(RtfAlign a, int li = 0, int ri = 0, int fi = 0, int sb = 0, int sa = 0) {
    return RtfParaFormat{a, li, ri, fi, sb, sa};
}

RtfDocument RichDocument() {
    RtfDocument d;
    d.defaultFont = "Times New Roman";
    const RtfCharFormat bold = Fmt("Arial", 28, true);
    RtfCharFormat fancy = Fmt("Курсив", 18);
    fancy.italic = fancy.underline = fancy.strike = true;
    fancy.vertical = RtfVAlign::Super;
    fancy.color = RtfColor{200, 10, 20};
    fancy.background = RtfColor{1, 2, 3};
    d.blocks.emplace_back(Para({Text("Заголовок ", bold), Text("x\\y{z}\ttab\vline", fancy),
                                Text("ё€≥😀")},
                               ParaFmt(RtfAlign::Justify, 720, 360, -240, 100, 200)));
    d.blocks.emplace_back(Para({}));
    RtfTable t;
    RtfRow r1;
    r1.cells.push_back(RtfCell{{Para({Text("a1")}), Para({Text("a2", bold)}, ParaFmt(RtfAlign::Right))},
                               1500});
    r1.cells.push_back(RtfCell{{Para({})}, 4000});
    RtfRow r2;
    r2.cells.push_back(RtfCell{{Para({Text("b")})}, 3000});
    t.rows = {r1, r2};
    d.blocks.emplace_back(t);
    d.pictures.push_back(RtfPicture{RtfPicture::Kind::Png, std::string("\x89PNG\0\xff", 6), 24, 16,
                                    720, 480, 100, 100, false});
    d.pictures.push_back(
        RtfPicture{RtfPicture::Kind::Placeholder, "", 2540, 1270, 1440, 720, 50, 200, true});
    d.pictures.push_back(RtfPicture{RtfPicture::Kind::Jpeg, "\xff\xd8", 4, 4, 0, 0, 100, 100,
                                    false});
    RtfRun p0 = Text("");
    p0.picture = 0;
    RtfRun p1 = Text("");
    p1.picture = 1;
    RtfRun p2 = Text("", bold);
    p2.picture = 2;
    d.blocks.emplace_back(Para({Text("до"), p0, p1, Text("после"), p2}, ParaFmt(RtfAlign::Center)));
    return d;
}

TEST(RtfWriter, RoundTripKeepsTheModel) {
    const RtfDocument d = RichDocument();
    const RtfDocument back = ReadRtf(WriteRtf(d));
    EXPECT_EQ(back.blocks.size(), d.blocks.size());
    EXPECT_EQ(back.pictures, d.pictures);
    EXPECT_EQ(back.PlainText(), d.PlainText());
    EXPECT_TRUE(back == d);
    // And once more: written twice, the bytes agree.
    EXPECT_EQ(WriteRtf(back), WriteRtf(d));
}

TEST(RtfWriter, SplicedPiecesReadAsOneDocument) {
    std::string out;
    const char* lines[] = {"Протокол", "Раздел 1", "Итог"};
    for (int i = 0; i < 3; ++i) {
        RtfComposer c;
        c.SetBold(i != 1);
        c.SetColor(i == 2 ? std::optional<RtfColor>(RtfColor{255, 0, 0}) : std::nullopt);
        c.AddLine(lines[i]);
        const std::string piece = StreamOutRtf(c.Document());
        ASSERT_EQ(piece.substr(piece.size() - 4), std::string("}\r\n\0", 4));
        if (i == 0)
            out += RtfSpliceHeader(piece);
        out += RtfSpliceBody(piece);
    }
    out += "}";
    const RtfDocument d = ReadRtf(out);
    EXPECT_EQ(d.PlainText(), "Протокол\r\nРаздел 1\r\nИтог");
    ASSERT_EQ(d.blocks.size(), 3u);
    EXPECT_TRUE(std::get<RtfParagraph>(d.blocks[0]).runs[0].format.bold);
    EXPECT_FALSE(std::get<RtfParagraph>(d.blocks[1]).runs[0].format.bold);
    EXPECT_EQ(std::get<RtfParagraph>(d.blocks[2]).runs[0].format.color, (RtfColor{255, 0, 0}));
    EXPECT_EQ(out.find('\0'), std::string::npos);
}

struct SpliceCase {
    const char* name;
    std::string piece;
    std::string header;
    std::string body;
};

class RtfSplice : public ::testing::TestWithParam<SpliceCase> {};

TEST_P(RtfSplice, HeaderAndBody) {
    const SpliceCase& c = GetParam();
    EXPECT_EQ(RtfSpliceHeader(c.piece), c.header);
    EXPECT_EQ(RtfSpliceBody(c.piece), c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, RtfSplice,
    ::testing::Values(
        SpliceCase{"typical", std::string("{\\rtf1{\\fonttbl{\\f0 A;}}\r\nBODY\\par\r\n}\r\n") + '\0',
                   "{\\rtf1{\\fonttbl{\\f0 A;}}", "\r\nBODY\\par\r\n"},
        SpliceCase{"brace_right_after_header", "{\\rtf1{\\f}}xyz1234", "{\\rtf1{\\f}",
                   "xyz"},
        SpliceCase{"no_font_table", "{\\rtf1 abc}", "", ""},
        SpliceCase{"closing_brace_is_last_byte", "{\\rtf1{a}", "", ""},
        SpliceCase{"shorter_than_tail", "{{}}", "{{}", ""}),
    [](const ::testing::TestParamInfo<SpliceCase>& i) { return std::string(i.param.name); });

}  // namespace
