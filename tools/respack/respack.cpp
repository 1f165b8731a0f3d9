// respack OUT IN [TYPE:NAME=FILE]...
// Writes OUT = the program IN carrying the given resources (replacing those of
// the same type and name). OUT may be IN: it is replaced whole or not at all.

#include "common/ResBundle.h"
#include "common/comtypes.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: respack OUT IN [TYPE:NAME=FILE]...\n"
                     "  TYPE is RCDATA, BITMAP or a number\n";
        return 2;
    }
    std::vector<ResourceData> resources;
    for (int i = 3; i < argc; ++i) {
        const std::string spec = argv[i];
        const auto colon = spec.find(':');
        const auto eq = spec.find('=', colon == std::string::npos ? 0 : colon);
        if (colon == std::string::npos || eq == std::string::npos || eq == colon + 1) {
            std::cerr << "respack: bad resource " << spec << " (want TYPE:NAME=FILE)\n";
            return 2;
        }
        const auto type = ParseResourceType(spec.substr(0, colon));
        if (!type) {
            std::cerr << "respack: unknown resource type in " << spec << "\n";
            return 2;
        }
        ResourceData r;
        r.type = *type;
        r.name = spec.substr(colon + 1, eq - colon - 1);
        try {
            r.data = ReadWholeFile(spec.substr(eq + 1));
        } catch (const std::exception& e) {
            std::cerr << "respack: " << e.what() << "\n";
            return 1;
        }
        resources.push_back(std::move(r));
    }
    try {
        WriteResources(argv[2], argv[1], resources);
    } catch (const std::exception& e) {
        std::cerr << "respack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
