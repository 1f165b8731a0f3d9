#include "tools/inspect/Inspect.h"

// Not built yet: the reader behind this command comes with its own work.
int InspectRtf(const InspectArgs&, std::ostream& out) {
    return InspectRefuse(out, "not available in this build");
}
