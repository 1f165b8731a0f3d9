// Writes the viewer's generated resources at build time:
//   book_resgen HELP_FILE ABOUT_FILE TESTER_PICTURE
// HELP_FILE: the user guide page; ABOUT_FILE: the about-data file, a
// version-1 textbook container with the product's title and no nodes, which
// also carries the testing module's about picture as its bitmap "TESTER".
#include "common/ByteCursor.h"
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "textbook/core/HelpPage.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void PutInt(std::string& out, int32_t v) { out += le::Int32Bytes(v); }

void PutStr(std::string& out, const std::string& s) {
    PutInt(out, static_cast<int32_t>(s.size()));
    out += s;
}

std::string AboutContainer() {
    std::string out;
    PutInt(out, 1);
    out += std::string(18, '\0');
    PutStr(out, "Quorvel");                 // title
    PutStr(out, "Quorvel");                 // authors
    PutStr(out, "Quorvel");                 // organisation
    PutInt(out, 0);                         // nothing in the skipped block
    const double updated = 46000.0;         // a day count
    char bytes[8];
    std::memcpy(bytes, &updated, 8);
    out.append(bytes, 8);
    PutInt(out, 0);                         // no nodes
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: book_resgen HELP_FILE ABOUT_FILE TESTER_PICTURE\n";
        return 2;
    }
    try {
        WriteWholeFile(argv[1], HelpPageHtml());
        // The container's readers stop after its nodes; the testing module
        // finds the picture through the resource bundle after them.
        std::string about = AboutContainer();
        about += BuildResourceBundle(about.size(),
                                     {{RT_BITMAP_TYPE, "TESTER", ReadWholeFile(argv[3])}});
        WriteWholeFile(argv[2], about);
    } catch (const std::exception& e) {
        std::cerr << "book_resgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
