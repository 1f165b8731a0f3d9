// res_echo NAME        prints the RCDATA resource NAME of this program
// res_echo --wait NAME reads the directory, waits for a line on stdin, then prints
// res_echo --bitmap NAME prints the bitmap resource NAME
// res_echo --head N NAME prints the first N bytes of the RCDATA resource NAME
// Exit 3 when the resource is missing.

#include "common/ResBundle.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    std::string name = argv[argc - 1];
    const std::string mode = argc > 2 ? argv[1] : "";
    uint32_t type = mode == "--bitmap" ? RT_BITMAP_TYPE : RT_RCDATA_TYPE;
    const uint64_t maxBytes = mode == "--head" && argc > 3 ? std::stoull(argv[2]) : UINT64_MAX;
    SelfResourceDirectory();
    if (mode == "--wait") {
        std::string line;
        std::getline(std::cin, line);
    }
    const auto data = ReadSelfResource(type, name, maxBytes);
    if (!data)
        return 3;
    std::cout.write(data->data(), std::streamsize(data->size()));
    return 0;
}
