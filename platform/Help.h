#pragma once
// Help files are opened with the desktop's viewer for their type.

#include <string>

// False (and nothing opened) when the file does not exist.
bool OpenHelpFile(const std::string& path);

// Opens the help file meant to show one of its pages ("/html/page.htm"). The
// desktop opener takes a file and nothing else, and no viewer it may pick is
// known to accept a page, so the file opens at its own start page: the topic
// is never glued onto the path ("file.chm::/page" names no file here and would
// open nothing). False (and nothing opened) when the file does not exist.
bool OpenHelpFile(const std::string& path, const std::string& topic);
