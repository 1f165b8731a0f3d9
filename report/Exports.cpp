// The two entry points of the report library, the only symbols it exports.

#include "report/PersonalCalls.h"

#define LUMBRA_EXPORT extern "C" __attribute__((visibility("default")))

LUMBRA_EXPORT void ExecutePersonal(const char* workFolder, const char* layoutFile) {
    ExecutePersonalCall(workFolder, layoutFile);
}

LUMBRA_EXPORT void GetRtfPersonal(const char* workFolder, const char* resultFile,
                                  const char* outRtfFile, const char* layoutFile) {
    GetRtfPersonalCall(workFolder, resultFile, outRtfFile, layoutFile);
}
