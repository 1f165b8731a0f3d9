#pragma once
// Readers of the demo textbook's sources: a book description (the tree of
// sections, pages and tests) and one description per test. Both are small
// line-based UTF-8 texts; the readers are strict, so that a mistake in a
// source stops the build with the file, the line and what is wrong, instead of
// giving a textbook that misbehaves later.
//
// Test description:
//   # comment                      (whole lines only)
//   key: value                     test settings (title, mode, minutes, ...)
//   [group] Section name           a group of questions; its settings follow
//   [question KIND] Caption        KIND: choice, matching, ordering, typed
//   [subquestion KIND] Caption     belongs to the last [question]
//
// Book description:
//   key: value                     header (title, authors, ...)
//   section: Name                  tree lines; two blanks of indentation per
//     page: Name | pages/a.html [| files: images/x.png, ...] [| start]
//     test: Name | tests/a.test    level of nesting

#include "tests/support/ContainerWriter.h"
#include "tests/support/TestStreamWriter.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

// A mistake in a source: what() reads "file:line: message" (UTF-8).
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one test description. fileName names it in errors; baseDir is where
// the files it refers to ("rtf: questions/a.rtf") are found.
teststream::TestSpec ParseTest(std::string_view utf8Text, const std::string& fileName,
                               const std::string& baseDir);

struct BuiltTest {
    std::string Name;    // the test's node name in the book (UTF-8)
    std::string Stem;    // the description's file name without folder and extension
    std::string Stream;  // the test stream's bytes
};

struct BuiltBook {
    container::Book Book;
    std::vector<BuiltTest> Tests;  // in tree order
};

// Reads the book description at bookFile with every page, picture and test it
// names (paths relative to the description's folder) and checks that each
// "quorvel://" link of a page names a page or a test of the book.
BuiltBook BuildBook(const std::string& bookFile);

// The UTF-8 text in code page 1251; a character the code page lacks is a
// SourceError at where.
std::string ToCp1251(std::string_view utf8, const std::string& where);

}  // namespace demo
