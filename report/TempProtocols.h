#pragma once
// The protocol and word-processor files handed to the desktop. The application
// that opens one may not have read it when the export returns, so a file stays
// where it is until a later call of the library removes it, once it is old
// enough that its application has long read it.

#include <ctime>
#include <string>
#include <string_view>

// How long a protocol file is left for its application.
inline constexpr int kProtocolKeepSeconds = 10 * 60;

// True for the names the temp-file routine gives the exported documents: "~",
// six letters or digits, ".doc" (protocols) or ".odt" (word-processor export).
bool IsProtocolTempName(std::string_view fileName);

// Removes from folder the exported documents of this user last written before
// now - keepSeconds. Returns how many were removed.
int RemoveStaleProtocolFiles(const std::string& folder, int keepSeconds,
                             std::time_t now = std::time(nullptr));
