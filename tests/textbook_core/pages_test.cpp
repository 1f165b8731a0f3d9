#include "tests/textbook_core/BookFixture.h"
#include "textbook/core/BookPages.h"
#include "textbook/core/ColorSchemes.h"
#include "textbook/core/HelpPage.h"

using container::Page;
using container::Section;
using container::TestNode;

namespace {

std::vector<std::string> ListedTests(const std::string& page) {
    std::vector<std::string> names;
    const std::string open = "<li><a href=\"quorvel://";
    for (size_t p = page.find(open); p != std::string::npos; p = page.find(open, p + 1)) {
        const size_t start = p + open.size();
        names.push_back(page.substr(start, page.find("/\"", start) - start));
    }
    return names;
}

TEST(TestsPage, RootListsAllSectionListsItsOwn) {
    auto l = LoadNodes({TestNode("Top", "s"),
                        Section("S", {TestNode("S1", "s"), Section("Sub", {TestNode("Sub1", "s")}),
                                      Page("P", "p", {TestNode("UnderPage", "s")})}),
                        Page("TopPage", "p", {TestNode("UnderTopPage", "s")})});
    const TBook& b = l->Book();
    EXPECT_EQ(ListedTests(ShowTestsPage(b, nullptr)),
              (std::vector<std::string>{"Top", "S1", "Sub1", "UnderPage", "UnderTopPage"}));
    const THTMLDoc* s = b.Items(1);
    EXPECT_EQ(ListedTests(ShowTestsPage(b, s)), (std::vector<std::string>{"S1"}));
    const THTMLDoc* sub = s->Children[1].get();
    const std::string subPage = ShowTestsPage(b, sub);
    EXPECT_EQ(ListedTests(subPage), (std::vector<std::string>{"Sub1"}));
    EXPECT_NE(subPage.find("\"Sub\":</b>"), std::string::npos);
}

TEST(TestsPage, FrameAndEncoding) {
    auto l = LoadNodes({TestNode("T", "s")});
    const std::string page = ShowTestsPage(l->Book(), nullptr);
    EXPECT_EQ(page.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\r\n", 0), 0u);
    EXPECT_NE(page.find("charset=windows-1251"), std::string::npos);
    EXPECT_NE(page.find("cellpadding=\"10\""), std::string::npos);
    // "Все тестовые задания" in code page 1251.
    EXPECT_NE(page.find("\xC2\xF1\xE5 \xF2\xE5\xF1\xF2\xEE\xE2\xFB\xE5"), std::string::npos);
    // Every line ends with CR LF.
    for (size_t p = page.find('\n'); p != std::string::npos; p = page.find('\n', p + 1))
        ASSERT_EQ(page[p - 1], '\r');
}

TEST(AboutPage, ShowsTheHeaderValues) {
    AboutInfo a;
    a.Caption = "Book";
    a.BookVersion = "1.2";
    a.Authors = "Ivanov";
    a.Organisation = "School";
    a.OrganisationNote = "No. 5";
    a.Email = "iv@example.org";
    a.Phone = "555";
    a.Description = "About <things>";
    a.UpdateDate = 1e300;  // no calendar date: shown empty
    const std::string page = AboutPage(a);
    EXPECT_NE(page.find("Book 1.2;"), std::string::npos);
    EXPECT_NE(page.find("href=\"mailto:iv@example.org\" target=\"_blank\">Ivanov (School No. 5)</a>"),
              std::string::npos);
    EXPECT_NE(page.find("About &lt;things&gt;;"), std::string::npos);
    EXPECT_NE(page.find("logomovie.gif"), std::string::npos);
}

TEST(ColorSchemes, LooksAndHelpPictures) {
    EXPECT_EQ(SchemeLook(2).ToolBar, ToolBarKind::Panel5);
    EXPECT_EQ(SchemeLook(2).PaneColor, 0xDCBC86u);
    EXPECT_EQ(SchemeLook(0).PaneColor, clWindow);
    EXPECT_EQ(SchemeLook(0).SelectedRowColor, clBtnFace);
    EXPECT_FALSE(SchemeLook(4).Known);
    EXPECT_EQ(SchemeLook(4).SelectedRowColor, clWindow);
    // Past the four looks the window keeps the colours it was designed in.
    for (const int scheme : {4, 200, 255}) {
        const ColorSchemeLook l = SchemeLook(uint8_t(scheme));
        EXPECT_EQ(l.PaneColor, 0xA6F5FFu) << scheme;
        EXPECT_EQ(l.RowColor, 0xA6F5FFu) << scheme;
        EXPECT_EQ(l.SplitterColor, 0x7988FFu) << scheme;
        EXPECT_EQ(l.CaptionGradient, 0x7988FFu) << scheme;
        EXPECT_EQ(l.ResultsBackground, "") << scheme;
    }

    struct Case {
        uint8_t scheme;
        HelpPicture::Source from;
        std::string back, tests;
    };
    const Case cases[] = {
        {0, HelpPicture::Source::BitmapResource, "BACK", "TESTS"},
        {1, HelpPicture::Source::ImageButton, "ImageButton1", "ImageButton16"},
        {2, HelpPicture::Source::ImageButton, "ImageButton8", "ImageButton15"},
        {3, HelpPicture::Source::ImageButton, "ImageButton17", "ImageButton24"},
        {7, HelpPicture::Source::None, "", ""},
    };
    for (const Case& c : cases) {
        const auto pics = HelpPictures(c.scheme);
        EXPECT_EQ(pics[0].FileName, "back.bmp");
        EXPECT_EQ(pics[5].FileName, "tests.bmp");
        EXPECT_EQ(pics[0].From, c.from) << int(c.scheme);
        EXPECT_EQ(pics[0].SourceName, c.back) << int(c.scheme);
        EXPECT_EQ(pics[5].SourceName, c.tests) << int(c.scheme);
    }
}

TEST(HelpPage, ShowsEveryPictureTheSchemesProvide) {
    const std::string page = HelpPageHtml();
    for (const HelpPicture& p : HelpPictures(1))
        EXPECT_NE(page.find("src=\"" + p.FileName + "\""), std::string::npos) << p.FileName;
    EXPECT_NE(page.find("src=\"logo.gif\""), std::string::npos);
    EXPECT_NE(page.find("charset=windows-1251"), std::string::npos);
    // "Назад" in code page 1251.
    EXPECT_NE(page.find("\xCD\xE0\xE7\xE0\xE4"), std::string::npos);
}

}  // namespace
