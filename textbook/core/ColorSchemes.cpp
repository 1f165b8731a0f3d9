#include "textbook/core/ColorSchemes.h"

ColorSchemeLook SchemeLook(uint8_t scheme) {
    ColorSchemeLook l;
    l.CaptionGradient = kDesignBarColor;
    l.PaneColor = kDesignTreeColor;
    l.SplitterColor = kDesignBarColor;
    l.RowColor = kDesignTreeColor;
    l.SelectedRowColor = clWindow;
    switch (scheme) {
        case 0:
            l = {true, ToolBarKind::Standard, clBtnFace, clWindow, clBtnFace, clWindow, clBtnFace,
                 "#FFFFFF"};
            break;
        case 1:
            l = {true, ToolBarKind::Panel4, 0xBB6E5E, 0xDAC0BE, 0xBF7768, 0xDAC0BE, clWindow,
                 "#BEC0DA"};
            break;
        case 2:
            l = {true, ToolBarKind::Panel5, 0xDCBC86, 0xDCBC86, 0xB9780A, 0xDCBC86, clWindow,
                 "#86BCDC"};
            break;
        case 3:
            l = {true, ToolBarKind::Panel6, 0x7988FF, 0xA6F5FF, 0x7988FF, 0xA6F5FF, clWindow,
                 "#FFF5A6"};
            break;
        default:
            break;
    }
    return l;
}

std::array<HelpPicture, 6> HelpPictures(uint8_t scheme) {
    static const char* const kFiles[6] = {"back.bmp", "content.bmp",  "home.bmp",
                                          "seek.bmp", "bookmark.bmp", "tests.bmp"};
    static const char* const kBitmaps[6] = {"BACK", "CONTENT", "HOME", "SEEK", "BOOKMARK", "TESTS"};
    static const int kButtons[3][6] = {
        {1, 4, 2, 5, 6, 16}, {8, 11, 9, 12, 13, 15}, {17, 20, 18, 21, 22, 24}};
    std::array<HelpPicture, 6> pics;
    for (size_t i = 0; i < 6; ++i) {
        pics[i].FileName = kFiles[i];
        if (scheme == 0) {
            pics[i].From = HelpPicture::Source::BitmapResource;
            pics[i].SourceName = kBitmaps[i];
        } else if (scheme <= 3) {
            pics[i].From = HelpPicture::Source::ImageButton;
            pics[i].SourceName = "ImageButton" + std::to_string(kButtons[scheme - 1][i]);
        }
    }
    return pics;
}
