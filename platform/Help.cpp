#include "platform/Help.h"

#include "platform/Shell.h"

#include <sys/stat.h>

bool OpenHelpFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return OpenDocument(path);
}

bool OpenHelpFile(const std::string& path, const std::string& topic) {
    // Kept so callers name the page they want; see the header for why the
    // desktop opener cannot be given it.
    static_cast<void>(topic);
    return OpenHelpFile(path);
}
