#pragma once
// Reading a textbook container into the book model, and writing a page's
// embedded files into the temp folder.
//
// The container comes from outside: every length is checked against the bytes
// that remain, nesting is bounded, and a damaged container gives a partial or
// no book, never a crash.

#include "common/ByteCursor.h"
#include "common/comtypes.h"
#include "textbook/core/BookSav.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Nodes nested deeper than this are not read: the node that would hold them
// ends as if its data had failed there.
constexpr int kMaxNodeDepth = 64;

// Nesting beyond kMaxNodeDepth. A read past the end of the container throws the
// byte cursor's ByteFormatError.
class ContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The header values that belong to the main window rather than to the book.
struct BookHeader {
    int32_t Version = 0;
    std::string Authors;
    std::string Organisation;
    double UpdateDate = 0;
};

// Reads the container into a new current book of books. True when the book was
// loaded; otherwise the new book is removed again (a version above 3, or a
// header or node list that cannot be read). The caller builds the tree
// afterwards (BuildBookTree with firstBuild set).
//
// The nodes' blobs are views into the container's bytes, not copies: the book
// shares the container's owner, which lives until the last node (or blob
// copied out of one) is gone.
bool LoadBook(TDocsBook& books, const BookBlob& container, BookHeader& header);
// The same from the start of a stream. The stream stays the caller's: its
// bytes are read into a buffer the book owns.
bool LoadBook(TDocsBook& books, TStream& stream, BookHeader& header);

// Fills one node and its subtree from the reader, which walks the bytes of
// container. An error inside the node is swallowed: the node keeps what was
// read and the reader stands where the error left it.
void ReadNode(THTMLDoc& node, ByteCursor& reader, const BookBlob& container, int32_t version,
              int depth = 0);

// One entry of a file list.
struct PageFile {
    std::string FileName;  // as stored (code page 1251), cut at a zero byte
    BookBlob FileData;     // a view into the list's bytes, sharing their owner
};

// The entries of a file list blob, up to its end or the first entry that
// cannot be read.
std::vector<PageFile> ParseFileList(const BookBlob& blob);

// The name under which a listed file may be written into the temp folder, in
// the file system's encoding (UTF-8), or "" when the name must not be used:
// empty, ".", "..", holding a path separator, a drive colon, a zero byte or a
// control character (such a name could reach outside the temp folder), or one
// of the files the viewer itself keeps in its pages folder ("tree.cfg" and
// "seektmp.htm"), in any letter case.
// No name it lets through is a page file's (PageFileName): a book's own
// "tmp5.htm" is one of its files like any other.
std::string SafeTempFileName(std::string_view cp1251Name);

// The file a page of the contents tree is shown from, in the temp folder:
// "tmp:" + the item's absolute index + ".htm", a name no file of the book can
// have (its colon). It lies beside the page's files, which the page names
// relative to itself. Every page seen has a file and
// so an address of its own in the page pane's history, and a page seen again
// is written over its own file.
std::string PageFileName(int item);
// The item whose page file fileName names (in any letter case), or -1.
int PageFileItem(std::string_view fileName);

// Writes the files of the page's Files and Extra lists into tempFolder (a
// folder path; a trailing '/' is optional). Each written target is appended to
// tempFiles, also when the write failed; unsafe names are skipped. Errors are
// swallowed per entry.
void ExtractPageFiles(const THTMLDoc& node, const std::string& tempFolder,
                      std::vector<std::string>& tempFiles);

