// demobuilder BOOK.txt OUT.book [--streams DIR]: builds the demo textbook
// container from its sources, and writes each test stream as DIR/<name>.lts
// for inspection.

#include "common/comtypes.h"
#include "tools/demobuilder/DemoSource.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--streams")) {
        std::cerr << "usage: demobuilder BOOK.txt OUT.book [--streams DIR]\n";
        return 2;
    }
    try {
        const demo::BuiltBook built = demo::BuildBook(argv[1]);
        if (argc == 5)
            for (const auto& t : built.Tests)
                WriteWholeFile(std::string(argv[4]) + "/" + t.Stem + ".lts", t.Stream);
        WriteWholeFile(argv[2], container::WriteBook(built.Book));
    } catch (const demo::SourceError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "demobuilder: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
