#include "common/CRCUnit.h"
#include "common/ResBundle.h"
#include "tools/inspect/Inspect.h"
#include "tools/inspect/Json.h"

int InspectResources(const InspectArgs& args, std::ostream& out) {
    if (args.size() != 1)
        return 2;
    try {
        ResourceFile file(args[0]);
        JsonWriter j(out);
        j.BeginArray();
        for (const auto& e : file.Entries()) {
            const std::string data = file.ReadEntry(e);
            j.BeginObject()
                .Field("type", ResourceTypeName(e.type))
                .Field("name", e.name)
                .Field("size", int64_t(e.size))
                .Field("crc", Crc32(data))
                .EndObject();
        }
        j.EndArray();
        out << '\n';
        return 0;
    } catch (const ResourceError& e) {
        return InspectRefuse(out, std::string("cannot read the program file: ") + e.what());
    }
}
