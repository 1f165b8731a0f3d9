#include "platform/Help.h"

#include "platform/Shell.h"

#include <sys/stat.h>

bool OpenHelpFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return OpenDocument(path);
}
