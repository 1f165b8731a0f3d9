// platform_helper hold NAME          takes the instance lock NAME, prints "held"
//                                    (or "busy" and exits 1), then waits to be killed
// platform_helper append N TAG       appends N records to the book's result values
// platform_helper runfolder now|late  prints the run's temp folder ("late": only
//                                    after a line on stdin), then waits for the
//                                    end of stdin and ends normally
// platform_helper endrun loop         runs an event loop as the programs do, ends
//                                    by EndRunCleanly's signals; prints its run
//                                    folder once they are handled
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/TempFiles.h"
#include "platform/Termination.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void PutInt(std::string& s, int32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
}

int32_t GetInt(const RegKey& key, const std::string& name) {
    auto it = key.values.find(RegistryHive::Fold(name));
    if (it == key.values.end() || it->second.data.size() != 4)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(it->second.data.data());
    return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    if (mode == "runfolder") {
        char line[64];
        if (std::string(argv[2]) == "late" && !std::fgets(line, sizeof line, stdin))
            return 1;
        std::printf("%s\n", TempPath().c_str());
        std::fflush(stdout);
        while (std::fgets(line, sizeof line, stdin)) {
        }
        return 0;
    }
    if (mode == "endrun") {
        const std::string folder = TempPath();
        QCoreApplication app(argc, argv);
        EndRunCleanly();
        std::printf("%s\n", folder.c_str());
        std::fflush(stdout);
        return app.exec();
    }
    if (mode == "hold") {
        if (!AcquireInstanceLock(argv[2])) {
            std::puts("busy");
            return 1;
        }
        std::puts("held");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (mode == "append" && argc == 4) {
        const int n = std::atoi(argv[2]);
        const std::string tag = argv[3];
        const std::string path = "\\Software\\Quorvel\\EBook\\Book";
        for (int i = 0; i < n; ++i) {
            const std::string record = tag + "-" + std::to_string(i);
            Registry reg;
            reg.Update([&](RegistryHive& h) {
                RegKey& key = h.CreateKey(path);
                RegValue& buf = key.values[RegistryHive::Fold("ResultBuffer")];
                buf.name = "ResultBuffer";
                buf.type = RegDataType::Binary;
                PutInt(buf.data, int32_t(record.size()));
                buf.data += record;
                const int32_t cnt = GetInt(key, "ResultCnt") + 1;
                for (auto [name, v] : {std::pair<const char*, int32_t>{"ResultCnt", cnt},
                                       {"ResultLength", int32_t(buf.data.size())}}) {
                    RegValue& val = key.values[RegistryHive::Fold(name)];
                    val.name = name;
                    val.type = RegDataType::Integer;
                    val.data.clear();
                    PutInt(val.data, v);
                }
                return true;
            });
            reg.OpenKey(path, true);
            reg.AppendBinaryData("Plain", record + ";");
        }
        return 0;
    }
    return 2;
}
