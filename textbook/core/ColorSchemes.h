#pragma once
// The four looks of the textbook window, chosen by the book's ColorScheme, and
// the pictures of the help page per look. Colours are $00BBGGRR values; the two
// system colours carry the system-colour bit and stand for the palette's
// button face and window colours.

#include <array>
#include <cstdint>
#include <string>

constexpr uint32_t clBtnFace = 0x8000000F;
constexpr uint32_t clWindow = 0x80000005;
constexpr uint32_t clBlack = 0x00000000;
constexpr bool IsSystemColor(uint32_t c) { return (c & 0x80000000u) != 0; }

// Which tool bar a look shows.
enum class ToolBarKind { Standard, Panel4, Panel5, Panel6 };

struct ColorSchemeLook {
    bool Known = false;          // false: the window keeps its design state
    ToolBarKind ToolBar = ToolBarKind::Standard;
    uint32_t CaptionGradient = 0;  // Panel2, Panel3
    uint32_t PaneColor = 0;        // ItemsTree, PanelSeek, ComboBox1
    uint32_t SplitterColor = 0;
    uint32_t RowColor = 0;         // an unselected tree row
    uint32_t SelectedRowColor = 0;
    std::string ResultsBackground;  // "" = no attribute
};

// The window as designed, kept for a ColorScheme above 3: the three image
// panels shown, the tree and its rows in $A6F5FF, the splitter and the caption
// bars in $7988FF. Search pane and view chooser keep the system colours.
constexpr uint32_t kDesignTreeColor = 0xA6F5FF;
constexpr uint32_t kDesignBarColor = 0x7988FF;

// The look of a ColorScheme byte; values above 3 give Known = false, the
// design colours (PaneColor = the tree's) and the selected row in clWindow.
ColorSchemeLook SchemeLook(uint8_t scheme);

// One picture of the help page.
struct HelpPicture {
    enum class Source { None, BitmapResource, ImageButton };
    std::string FileName;  // "back.bmp" ...
    Source From = Source::None;
    std::string SourceName;  // resource name ("BACK") or image button ("ImageButton1")
};

// The six pictures in the order back, content, home, seek, bookmark, tests.
std::array<HelpPicture, 6> HelpPictures(uint8_t scheme);
