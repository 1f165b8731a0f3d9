#include "tools/inspect/Inspect.h"
#include "tools/inspect/Json.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

int InspectRefuse(std::ostream& out, const std::string& reason, const std::string& message) {
    JsonWriter j(out);
    j.BeginObject().Field("error", reason);
    if (!message.empty())
        j.Field("message", message);
    j.EndObject();
    out << '\n';
    return 1;
}

bool InspectReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

static int Usage() {
    std::cerr << "usage: inspect test FILE [--seed N] | book FILE | result FILE |\n"
                 "       match MODE LINE TEXT | resources FILE |\n"
                 "       set-resource FILE NAME DATAFILE | rtf FILE [--bz2] |\n"
                 "       remote-tree FILE\n";
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string cmd = argv[1];
    InspectArgs args(argv + 2, argv + argc);
    std::ostringstream out;
    int rc = 2;
    try {
        if (cmd == "test")
            rc = InspectTest(args, out);
        else if (cmd == "book")
            rc = InspectBook(args, out);
        else if (cmd == "result")
            rc = InspectResult(args, out);
        else if (cmd == "match")
            rc = InspectMatch(args, out);
        else if (cmd == "resources")
            rc = InspectResources(args, out);
        else if (cmd == "set-resource")
            rc = InspectSetResource(args, out);
        else if (cmd == "rtf")
            rc = InspectRtf(args, out);
        else if (cmd == "remote-tree")
            rc = InspectRemoteTree(args, out);
        else
            return Usage();
    } catch (const std::exception& e) {
        out.str({});
        rc = InspectRefuse(out, e.what());
    }
    if (rc == 2)
        return Usage();
    std::cout << out.str();
    return rc;
}
