// veskor_server_list_helper FILE NAME ADDRESS PORT: writes the server list FILE
// ("tcpip.cf2") with one server, through the testing module's own writer, so a
// whole-system run starts with a server the module reads as it reads its own.
// NAME is UTF-8; the list keeps code page 1251.
#include "common/Cp1251.h"
#include "common/Log.h"
#include "testing/core/ServerList.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: veskor_server_list_helper FILE NAME ADDRESS PORT\n");
        return 2;
    }
    try {
        WriteServerList(argv[1], {{Utf8ToCp1251(argv[2]), argv[3], "", argv[4], "00"}});
    } catch (...) {
        std::fprintf(stderr, "the server list is not written: %s\n",
                     CurrentExceptionText().c_str());
        return 1;
    }
    return 0;
}
