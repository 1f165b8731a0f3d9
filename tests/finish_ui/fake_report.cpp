// A report library that shows nothing: each call of its entry point appends the two
// strings it was given to the file named by FINISH_REPORT_MARKER, else to
// "report.marker" in the work folder.
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" __attribute__((visibility("default"))) void ExecutePersonal(const char* workFolder,
                                                                       const char* captionFile) {
    std::string path;
    if (const char* marker = std::getenv("FINISH_REPORT_MARKER"))
        path = marker;
    else
        path = std::string(workFolder) + "report.marker";
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s|%s\n", workFolder, captionFile);
        std::fclose(f);
    }
}
