#include "common/ResBundle.h"
#include "tools/inspect/Inspect.h"
#include "tools/inspect/Json.h"

int InspectSetResource(const InspectArgs& args, std::ostream& out) {
    if (args.size() != 3)
        return 2;
    std::string data;
    if (!InspectReadFile(args[2], data))
        return InspectRefuse(out, "cannot read the data file");
    try {
        if (!UpdateExeResource(args[0], data.data(), data.size(), args[1]))
            return InspectRefuse(out, "update failed",
                                 "Ошибка при создании исполняемого файла.");
    } catch (const ResourceError& e) {
        return InspectRefuse(out, std::string("cannot update the program file: ") + e.what());
    }
    JsonWriter j(out);
    j.BeginObject()
        .Field("file", args[0])
        .Field("name", NormalizeResourceName(args[1]))
        .Field("size", int64_t(data.size()))
        .EndObject();
    out << '\n';
    return 0;
}
