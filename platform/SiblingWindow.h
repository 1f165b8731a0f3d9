#pragma once
// The top-level windows of other programs on the desktop: finding one by its
// title and class, and bringing it to the front. On X11 (Qt's xcb platform)
// the windows are those the window manager lists, else the root window's
// children, top of the stacking order first. Where the platform cannot list
// other programs' windows (offscreen, wayland) nothing is found.

#include <string>
#include <vector>

// An X window id; 0 is no window.
using WindowHandle = unsigned long;

struct TopLevelWindow {
    WindowHandle handle = 0;
    std::string title;         // UTF-8
    std::string className;     // the class part of WM_CLASS
    std::string instanceName;  // the instance part of WM_CLASS
};

// The search record: the text to look for in window titles, the text to look
// for in class names (empty: any class), and the window found (0 while none).
struct TFindWindowStruct {
    std::string title;
    std::string className;
    WindowHandle found = 0;
};

// Whether window is the one searched for: its title (the first 254
// characters) contains record.title, case-sensitive, and an empty text never
// occurs; the class text, when not empty, occurs in its class or instance
// name. On a match the window is stored in the record and the answer is
// false: stop the enumeration; else true: go on.
bool FindWindowCallback(const TopLevelWindow& window, TFindWindowStruct& record);

// The desktop's top-level windows, top of the stacking order first; empty
// where the platform cannot list them.
std::vector<TopLevelWindow> TopLevelWindows();

// The first top-level window whose title contains title (and whose class
// contains className when it is not empty); 0 when there is none.
WindowHandle FindSiblingWindow(const std::string& title, const std::string& className);

// Raises the window above the others (through the window manager when one
// runs); false when the platform cannot.
bool BringWindowToTop(WindowHandle window);
