// The two entry points of the report library, the only symbols it exports.

#include "platform/Log.h"
#include "report/PersonalCalls.h"

#define LUMBRA_EXPORT extern "C" __attribute__((visibility("default")))

LUMBRA_EXPORT void ExecutePersonal(const char* workFolder, const char* layoutFile) {
    // The library has its own copy of the shared units and so its own route.
    RouteCoreLog(&lcLumbra);
    ExecutePersonalCall(workFolder, layoutFile);
}

LUMBRA_EXPORT void GetRtfPersonal(const char* workFolder, const char* resultFile,
                                  const char* outRtfFile, const char* layoutFile) {
    RouteCoreLog(&lcLumbra);
    GetRtfPersonalCall(workFolder, resultFile, outRtfFile, layoutFile);
}
