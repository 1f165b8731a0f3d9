#pragma once
// Local test files on the desktop: what the desktop takes from a test file's
// first bytes, and "Desktop.dat", the list of the files added to it (records of
// path and caption, str each, up to the end of the file, no header).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The file the added local tests are listed in, in the program folder.
inline constexpr const char* kLocalDesktopFile = "Desktop.dat";
// Its sibling, where the remote client's chooser lists the server's tests it
// put on the desktop; emptied along with it. One name for both, so that they
// meet on a file system that tells letter cases apart.
inline constexpr const char* kRemoteDesktopFile = "RemoteDesktop.dat";

// A desktop caption longer than this is offered to be shortened.
inline constexpr size_t kMaxDesktopTitle = 50;

class LocalTestError : public std::runtime_error {
public:
    enum class Kind {
        OldVersion,  // a format version this program no longer reads
        Damaged,     // the header is cut short or holds no title
    };
    LocalTestError(Kind kind, const std::string& detail)
        : std::runtime_error(detail), kind_(kind) {}
    Kind GetKind() const { return kind_; }

private:
    Kind kind_;
};

// What the desktop shows of a local test file. Texts in code page 1251.
struct LocalTestHeader {
    int32_t Version = 0;
    std::string Title;
    int32_t Mode = 0;  // 0 credit, 1 check, 2 training
};

// Reads the header of a test file's bytes. Throws LocalTestError: OldVersion
// for a version below the first this program reads, Damaged for bytes that end
// before the mode.
LocalTestHeader ReadLocalTestHeader(std::string_view bytes);

// The first bytes of a file that tell how much of it the header takes.
inline constexpr size_t kLocalHeaderProbe = 4 + 18 + 4;
// How many bytes from the file's start ReadLocalTestHeader reads, known from
// the file's first kLocalHeaderProbe bytes (or all of it when shorter). The
// desktop reads no more than that of a file that may be large or foreign.
size_t LocalTestHeaderSize(std::string_view probe);

// The caption is longer than the desktop wants.
bool TitleTooLong(std::string_view title);
// Its first kMaxDesktopTitle - 1 characters and "...".
std::string ShortenedTitle(std::string_view title);

// The desktop picture of a test of this mode: 3 credit, 4 check, 5 training.
// Modes outside 0..2 take the nearest, so that no test gets a launcher's picture.
int DesktopImageForMode(int32_t mode);

struct DesktopRecord {
    std::string TestPath;     // full path of the test file
    std::string TestCaption;  // the caption shown on the desktop
};

// The records of "Desktop.dat" in their order. A cut record throws ByteFormatError.
std::vector<DesktopRecord> ReadDesktopRecords(std::string_view bytes);
std::string WriteDesktopRecords(const std::vector<DesktopRecord>& records);

// Appends one record to the file (created when missing). The earlier bytes are
// kept as they stand; the file is replaced whole or left as it was. Throws on failure.
void AppendDesktopRecord(const std::string& fileName, const DesktopRecord& record);
// Rewrites the file without the records of this path (exact comparison), the
// others in their order. Throws when the file cannot be read, is damaged or
// cannot be written; the file is then left as it was.
void RemoveDesktopRecords(const std::string& fileName, std::string_view testPath);
// "Desktop.dat" and "RemoteDesktop.dat" in the folder become empty files.
// Throws on the first that cannot be written.
void EmptyDesktopFiles(const std::string& folder);
