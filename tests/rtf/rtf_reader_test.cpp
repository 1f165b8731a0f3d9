#include "common/Rtf.h"
#include "common/comtypes.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kHead =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}"
    "{\\f1\\fnil\\fcharset0 Courier New;}{\\f2\\fnil\\fcharset238 Tahoma;}"
    "{\\f3\\fnil\\fcharset255 Terminal;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\\viewkind4\\uc1\\pard ";

std::string Doc(const std::string& body) {
    return std::string(kHead) + body + "}";
}

struct TextCase {
    const char* name;
    std::string rtf;
    std::string text;
};

class RtfText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RtfText, PlainText) {
    const TextCase& c = GetParam();
    EXPECT_EQ(ReadRtf(c.rtf).PlainText(), c.text) << c.rtf;
}

INSTANTIATE_TEST_SUITE_P(
    Snippets, RtfText,
    ::testing::Values(
        TextCase{"cyrillic_fcharset204", Doc("\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par"), "Привет"},
        TextCase{"raw_high_bytes_1251", Doc("\\f0 \xcf\xf0\xe8\xe2\xe5\xf2"), "Привет"},
        TextCase{"western_font_1252", Doc("\\f1 caf\\'e9 \\'80"), "café €"},
        TextCase{"central_european_1250", Doc("\\f2 \\'b9\\'9a"), "ąš"},
        TextCase{"oem_866", Doc("\\f3 \\'8f\\'e0"), "Пр"},
        TextCase{"no_font_table_defaults_to_1251", "{\\rtf1\\ansi \\'e0\\'e1}", "аб"},
        TextCase{"ansicpg_1252_without_fonts", "{\\rtf1\\ansi\\ansicpg1252 \\'e9}", "é"},
        TextCase{"unicode_skips_fallback", Doc("\\u1055?\\u1088?x"), "Прx"},
        TextCase{"uc2_skips_two_escapes", Doc("\\uc2\\u1055\\'3f\\'3fx"), "Пx"},
        TextCase{"uc0_skips_nothing", Doc("\\uc0\\u1055 x"), "Пx"},
        TextCase{"uc_is_group_scoped", Doc("{\\uc2\\u1055??}\\u1088?y"), "Прy"},
        TextCase{"negative_unicode", Doc("\\u-3913?"), "\xEF\x82\xB7"},
        TextCase{"minus_32768", Doc("a\\u-32768?b"), "a\xE8\x80\x80" "b"},
        TextCase{"surrogate_pair", Doc("\\u-10179?\\u-8704?"), "\xF0\x9F\x98\x80"},
        TextCase{"lone_surrogate", Doc("\\u-10179?z"), "\xEF\xBF\xBDz"},
        TextCase{"escapes", Doc("\\\\ \\{\\} a\\tab b\\~c\\emdash d"),
                 "\\ {} a\tb\xC2\xA0" "c\xE2\x80\x94" "d"},
        TextCase{"line_break", Doc("a\\line b"), "a\r\nb"},
        TextCase{"last_par_is_end_mark", Doc("a\\par "), "a"},
        TextCase{"empty_last_paragraph", Doc("a\\par\\par "), "a\r\n"},
        TextCase{"text_after_last_par", Doc("a\\par b"), "a\r\nb"},
        TextCase{"crlf_in_source_ignored", Doc("a\r\nb\\par\r\nc"), "ab\r\nc"},
        TextCase{"backslash_newline_is_par", Doc("a\\\nb"), "a\r\nb"},
        TextCase{"generator_and_info_skipped",
                 Doc("{\\*\\generator Riched20 5.50;}{\\info{\\title T}{\\author A}}x"), "x"},
        TextCase{"unknown_star_destination_skipped", Doc("{\\*\\foo {nested} text}x"), "x"},
        TextCase{"stylesheet_skipped", Doc("{\\stylesheet{\\s0 Normal;}}x"), "x"},
        TextCase{"field_shows_result",
                 Doc("{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt link}} end"), "link end"},
        TextCase{"object_shows_result",
                 Doc("{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result shown}}"),
                 "shown"},
        TextCase{"upr_takes_unicode_form", Doc("{\\upr{ansi}{\\*\\ud{\\u1055?}}}"), "П"},
        TextCase{"bin_in_skipped_group", Doc("a{\\*\\foo\\bin3 }}}}b"), "ab"},
        TextCase{"bin_in_text", Doc("\\bin2 {{c"), "c"},
        TextCase{"list_text_skipped", Doc("{\\pntext\\f0 1.\\tab}item"), "item"},
        TextCase{"table_cells_and_rows",
                 Doc("\\trowd\\cellx1000\\cellx2000\\pard\\intbl A\\cell B\\cell\\row"
                     "\\trowd\\cellx1000\\cellx2000\\pard\\intbl C\\cell D\\cell\\row"
                     "\\pard after\\par"),
                 "A\tB\r\nC\tD\r\nafter"},
        TextCase{"nested_table_tolerated",
                 Doc("\\trowd\\cellx3000\\pard\\intbl x\\nestcell y\\nestrow\\cell\\row"),
                 "x\ty\r\n"},
        TextCase{"picture_is_nothing",
                 Doc("a{\\pict\\pngblip\\picw1\\pich1 89504e47}b"), "ab"},
        TextCase{"nonshppict_skipped",
                 Doc("{\\*\\shppict{\\pict\\pngblip 00}}{\\nonshppict{\\pict\\wmetafile8 00}}x"),
                 "x"},
        TextCase{"leading_blanks_accepted", "\r\n {\\rtf1 ok}", "ok"}),
    [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST(RtfFormat, CharacterFormatsFollowGroupsAndResets) {
    const RtfDocument d = ReadRtf(Doc(
        "\\f0\\fs20 n{\\b b}{\\i i}{\\ul u\\ulnone n}{\\strike s}{\\cf1 r}{\\highlight2 h}"
        "{\\super p}{\\sub q}\\b\\f1\\fs40 x\\plain y\\par"));
    ASSERT_EQ(d.blocks.size(), 1u);
    const auto& runs = std::get<RtfParagraph>(d.blocks[0]).runs;
    ASSERT_EQ(runs.size(), 12u);
    auto fmt = [&](size_t i) { return runs[i].format; };
    EXPECT_EQ(runs[0].text, "n");
    EXPECT_EQ(fmt(0).font, "Arial");
    EXPECT_EQ(fmt(0).halfPoints, 20);
    EXPECT_FALSE(fmt(0).bold);
    EXPECT_TRUE(fmt(1).bold);
    EXPECT_TRUE(fmt(2).italic);
    EXPECT_TRUE(fmt(3).underline);
    EXPECT_FALSE(fmt(4).underline);
    EXPECT_EQ(runs[4].text, "n");
    EXPECT_TRUE(fmt(5).strike);
    EXPECT_EQ(fmt(6).color, (RtfColor{255, 0, 0}));
    EXPECT_FALSE(fmt(7).color.has_value());
    EXPECT_EQ(fmt(7).background, (RtfColor{0, 128, 0}));
    EXPECT_EQ(fmt(8).vertical, RtfVAlign::Super);
    EXPECT_EQ(fmt(9).vertical, RtfVAlign::Sub);
    EXPECT_TRUE(fmt(10).bold);
    EXPECT_EQ(fmt(10).font, "Courier New");
    EXPECT_EQ(fmt(10).halfPoints, 40);
    EXPECT_EQ(runs[11].text, "y");
    RtfCharFormat plain;
    plain.font = "Arial";
    EXPECT_EQ(fmt(11), plain);
}

TEST(RtfFormat, AdjacentTextInOneFormatIsOneRun) {
    const RtfDocument d = ReadRtf(Doc("\\b ab{\\b cd}\\'e0\\u1090?"));
    const auto& runs = std::get<RtfParagraph>(d.blocks[0]).runs;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "abcdат");
}

TEST(RtfFormat, ColourZeroAndMissingEntriesAreAutomatic) {
    const RtfDocument d = ReadRtf(Doc("{\\cf0 a}{\\cf99 b}{\\cf2 c}"));
    const auto& runs = std::get<RtfParagraph>(d.blocks[0]).runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "ab");
    EXPECT_FALSE(runs[0].format.color.has_value());
    EXPECT_EQ(runs[1].format.color, (RtfColor{0, 128, 0}));
}

TEST(RtfFormat, ParagraphFormatsAndPard) {
    const RtfDocument d = ReadRtf(
        Doc("\\qc\\li720\\ri360\\fi-360\\sb120\\sa240 a\\par b\\par\\pard\\qr c\\par\\qj d"));
    ASSERT_EQ(d.blocks.size(), 4u);
    const RtfParaFormat expect{RtfAlign::Center, 720, 360, -360, 120, 240};
    EXPECT_EQ(std::get<RtfParagraph>(d.blocks[0]).format, expect);
    EXPECT_EQ(std::get<RtfParagraph>(d.blocks[1]).format, expect);
    EXPECT_EQ(std::get<RtfParagraph>(d.blocks[2]).format, RtfParaFormat{.align = RtfAlign::Right});
    EXPECT_EQ(std::get<RtfParagraph>(d.blocks[3]).format.align, RtfAlign::Justify);
}

TEST(RtfTable, RowsCellsAndBoundaries) {
    const RtfDocument d = ReadRtf(Doc(
        "before\\par\\trowd\\trgaph108\\cellx1500\\cellx4000\\pard\\intbl\\qc A1\\par A2\\cell"
        "\\cell\\row\\trowd\\cellx2000\\pard\\intbl B\\cell\\row\\pard after\\par"));
    ASSERT_EQ(d.blocks.size(), 3u);
    EXPECT_EQ(d.ParagraphCount(), 2u);
    EXPECT_EQ(d.TableCount(), 1u);
    const auto& t = std::get<RtfTable>(d.blocks[1]);
    ASSERT_EQ(t.rows.size(), 2u);
    ASSERT_EQ(t.rows[0].cells.size(), 2u);
    EXPECT_EQ(t.rows[0].cells[0].rightBoundary, 1500);
    EXPECT_EQ(t.rows[0].cells[1].rightBoundary, 4000);
    ASSERT_EQ(t.rows[0].cells[0].paragraphs.size(), 2u);
    EXPECT_EQ(t.rows[0].cells[0].paragraphs[0].format.align, RtfAlign::Center);
    EXPECT_EQ(t.rows[0].cells[0].paragraphs[1].PlainText(), "A2");
    EXPECT_EQ(t.rows[0].cells[1].paragraphs.size(), 1u);
    EXPECT_TRUE(t.rows[0].cells[1].paragraphs[0].runs.empty());
    ASSERT_EQ(t.rows[1].cells.size(), 1u);
    EXPECT_EQ(t.rows[1].cells[0].rightBoundary, 2000);
    EXPECT_EQ(d.PlainText(), "before\r\nA1\r\nA2\t\r\nB\r\nafter");
}

TEST(RtfTable, TwoTablesSplitByAParagraphStayApart) {
    const std::string row = "\\trowd\\cellx1000\\pard\\intbl x\\cell\\row";
    const RtfDocument d = ReadRtf(Doc(row + "\\pard mid\\par" + row + row));
    ASSERT_EQ(d.TableCount(), 2u);
    EXPECT_EQ(std::get<RtfTable>(d.blocks[2]).rows.size(), 2u);
}

TEST(RtfTable, RowLeftOpenAtTheEndIsKept) {
    const RtfDocument d = ReadRtf(Doc("\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b"));
    ASSERT_EQ(d.TableCount(), 1u);
    EXPECT_EQ(d.PlainText(), "a\tb");
}

TEST(RtfPicture, PngAndJpegKeepBytesAndSize) {
    const RtfDocument d = ReadRtf(
        Doc("x{\\pict{\\*\\blipuid 0011}\\pngblip\\picw24\\pich16\\picwgoal720\\pichgoal480\r\n"
            "89 50\r\n4e47}y{\\pict\\jpegblip\\picw10\\pich20\\picscalex50 ffd8ff}"));
    ASSERT_EQ(d.pictures.size(), 2u);
    EXPECT_EQ(d.pictures[0].kind, RtfPicture::Kind::Png);
    EXPECT_EQ(d.pictures[0].data, std::string("\x89PNG"));
    EXPECT_EQ(d.pictures[0].DisplayWidthTwips(), 720);
    EXPECT_EQ(d.pictures[0].DisplayHeightTwips(), 480);
    EXPECT_EQ(d.pictures[1].kind, RtfPicture::Kind::Jpeg);
    EXPECT_EQ(d.pictures[1].data, std::string("\xff\xd8\xff"));
    EXPECT_EQ(d.pictures[1].DisplayWidthTwips(), 75);  // 10 px at 15 twips, halved
    EXPECT_EQ(d.pictures[1].DisplayHeightTwips(), 300);
    const auto& runs = std::get<RtfParagraph>(d.blocks[0]).runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1].picture, 0);
    EXPECT_EQ(runs[3].picture, 1);
    EXPECT_EQ(runs[2].text, "y");
}

TEST(RtfPicture, MetafileIsASizedPlaceholderAndBinDataIsRead) {
    const std::string bin = "\x89PNG{}\\";
    const RtfDocument d = ReadRtf(
        Doc("{\\pict\\wmetafile8\\picw2540\\pich1270 0100090000}"
            "{\\pict\\pngblip\\picw1\\pich1\\bin" + std::to_string(bin.size()) + " " + bin + "}z"));
    ASSERT_EQ(d.pictures.size(), 2u);
    EXPECT_EQ(d.pictures[0].kind, RtfPicture::Kind::Placeholder);
    EXPECT_TRUE(d.pictures[0].data.empty());
    EXPECT_EQ(d.pictures[0].DisplayWidthTwips(), 1440);
    EXPECT_EQ(d.pictures[0].DisplayHeightTwips(), 720);
    EXPECT_EQ(d.pictures[1].data, bin);
    EXPECT_EQ(d.PlainText(), "z");
}

TEST(RtfReader, DefaultFontAndFontNamesInCyrillic) {
    const RtfDocument d =
        ReadRtf("{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 A;}{\\f1\\fcharset204{\\*\\panose 0}"
                "\\'d8\\'f0\\'e8\\'f4\\'f2;}}x}");
    EXPECT_EQ(d.defaultFont, "Шрифт");
    EXPECT_EQ(std::get<RtfParagraph>(d.blocks[0]).runs[0].format.font, "Шрифт");
}

struct HostileCase {
    const char* name;
    std::string rtf;
    bool error;
    std::string text;
};

class RtfHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(RtfHostile, GivesDocumentOrRtfError) {
    const HostileCase& c = GetParam();
    if (c.error) {
        EXPECT_THROW(ReadRtf(c.rtf), RtfError);
    } else {
        RtfDocument d;
        ASSERT_NO_THROW(d = ReadRtf(c.rtf));
        EXPECT_EQ(d.PlainText(), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RtfHostile,
    ::testing::Values(
        HostileCase{"empty", "", true, ""},
        HostileCase{"plain_text", "hello", true, ""},
        HostileCase{"deep_nesting", "{\\rtf1 " + std::string(5000, '{') + "x", true, ""},
        HostileCase{"nesting_at_limit", "{\\rtf1 " + std::string(998, '{') + "x", false, "x"},
        HostileCase{"unclosed", "{\\rtf1 abc{\\b def", false, "abcdef"},
        HostileCase{"text_after_close_ignored", "{\\rtf1 a}}}}b{", false, "a"},
        HostileCase{"huge_bin", "{\\rtf1 a\\bin2147483647 xyz", false, "a"},
        HostileCase{"huge_bin_digits", "{\\rtf1 a\\bin99999999999999999999 xyz}", false, "a"},
        HostileCase{"negative_bin", "{\\rtf1 a\\bin-5 b}", false, "ab"},
        HostileCase{"cut_hex_escape", "{\\rtf1 a\\'c", false, "a"},
        HostileCase{"bad_hex_escape", "{\\rtf1 a\\'zzb}", false, "azzb"},
        HostileCase{"cut_after_backslash", "{\\rtf1 a\\", false, "a"},
        HostileCase{"unicode_at_end", "{\\rtf1 \\u-32768", false, "\xE8\x80\x80"},
        HostileCase{"unicode_out_of_range", "{\\rtf1 \\u99999999999?x}", false, "\xEF\xBF\xBDx"},
        HostileCase{"uc_huge", "{\\rtf1 \\uc2147483647\\u65 abc}", false, "A"},
        HostileCase{"font_index_huge", "{\\rtf1 \\f2147483647\\'e0}", false, "а"},
        HostileCase{"cell_without_table", "{\\rtf1 a\\cell b\\row}", false, "a\tb"},
        HostileCase{"row_without_cells", "{\\rtf1 \\row\\row}", false, "\r\n"},
        HostileCase{"picture_cut", "{\\rtf1 {\\pict\\pngblip 8950", false, ""},
        HostileCase{"odd_hex_digits", "{\\rtf1 {\\pict\\pngblip 895}x}", false, "x"},
        HostileCase{"long_control_word",
                    "{\\rtf1 \\" + std::string(10000, 'a') + "1 x}", false, "x"},
        HostileCase{"star_then_text", "{\\rtf1 {\\* plain}x}", false, " plainx"},
        HostileCase{"nul_bytes", std::string("{\\rtf1 a\0b}", 11), false, "ab"}),
    [](const ::testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

TEST(RtfReader, PlainTextIn1251) {
    const RtfDocument d = ReadRtf(Doc("\\'c0\\u8364?\\u8805?\\par b"));
    EXPECT_EQ(d.PlainTextCp1251(), "\xC0\x88?\r\nb");
}

TEST(RtfReader, LooksLikeRtf) {
    EXPECT_TRUE(LooksLikeRtf(" \r\n{\\rtf1}"));
    EXPECT_FALSE(LooksLikeRtf("{\\rt"));
    EXPECT_FALSE(LooksLikeRtf("text {\\rtf1"));
}

struct SampleCase {
    const char* file;
    std::string text;
    size_t paragraphs, tables, pictures;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

class RtfSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(RtfSamples, ReadAsTheControlShowsThem) {
    const SampleCase& c = GetParam();
    const std::string bytes = ReadWholeFile(std::string(VESKOR_TEST_DATA "/rtf/") + c.file);
    const RtfDocument d = ReadRtf(bytes);
    EXPECT_EQ(d.PlainText(), c.text);
    EXPECT_EQ(d.ParagraphCount(), c.paragraphs);
    EXPECT_EQ(d.TableCount(), c.tables);
    EXPECT_EQ(d.PictureCount(), c.pictures);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RtfSamples,
    ::testing::Values(
        SampleCase{"question.rtf",
                   "Вопрос 1\r\nКакой город является столицей России?\r\n"
                   "Выберите один вариант ответа.",
                   3, 0, 0},
        SampleCase{"table.rtf",
                   "Сравните величины:\r\nВеличина\tЕдиница\tОбозначение\r\n"
                   "Сила\tньютон\tН\r\nМасса\tкилограмм\tкг\r\nКонец таблицы.",
                   2, 1, 0},
        SampleCase{"picture.rtf", "Рисунок ниже:\r\n\r\nМетафайл: ", 3, 0, 2},
        SampleCase{"mixed.rtf",
                   "Смешанный документ: €≥ ссылка\r\nзачёркнуто x2\r\nлевая\tправая\r\n", 3, 1,
                   1},
        SampleCase{"truncated.rtf",
                   "Смешанный документ: €≥ ссылка\r\nзачёркнуто x2\r\nлевая\tправая\r\n", 3, 1,
                   1}),
    testnames::PrintedName());

}  // namespace
