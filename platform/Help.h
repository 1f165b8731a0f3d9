#pragma once
// Help files are opened with the desktop's viewer for their type.

#include <string>

// False (and nothing opened) when the file does not exist.
bool OpenHelpFile(const std::string& path);
