#include "testing/core/LocalDesktop.h"

#include "common/ByteCursor.h"
#include "common/comtypes.h"
#include "testing/core/TestStream.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// The header's bytes between the version and the title's length.
constexpr size_t kNoticeBytes = 18;

}  // namespace

LocalTestHeader ReadLocalTestHeader(std::string_view bytes) {
    LocalTestHeader h;
    try {
        ByteCursor c(bytes);
        h.Version = c.Int("Version");
        if (h.Version < kTestVersionMin)
            throw LocalTestError(LocalTestError::Kind::OldVersion,
                                 "test format version " + std::to_string(h.Version) +
                                     " is older than " + std::to_string(kTestVersionMin));
        c.Skip(kNoticeBytes, "Notice");
        h.Title = c.Text("Title");
        c.Int("ShuffleVariants");
        h.Mode = c.Int("Mode");
    } catch (const ByteFormatError& e) {
        throw LocalTestError(LocalTestError::Kind::Damaged, e.what());
    }
    return h;
}

size_t LocalTestHeaderSize(std::string_view probe) {
    if (probe.size() < kLocalHeaderProbe)
        return kLocalHeaderProbe;
    ByteCursor c(probe, kLocalHeaderProbe - 4);
    const int32_t titleLength = c.Int("Title");
    // The title, then the shuffle flag and the mode.
    return kLocalHeaderProbe + static_cast<size_t>(std::max(titleLength, 0)) + 8;
}

bool TitleTooLong(std::string_view title) { return title.size() > kMaxDesktopTitle; }

std::string ShortenedTitle(std::string_view title) {
    return std::string(title.substr(0, kMaxDesktopTitle - 1)) + "...";
}

int DesktopImageForMode(int32_t mode) {
    if (mode <= 0)
        return 3;
    if (mode == 1)
        return 4;
    return 5;
}

std::vector<DesktopRecord> ReadDesktopRecords(std::string_view bytes) {
    std::vector<DesktopRecord> out;
    ByteCursor c(bytes);
    while (!c.AtEnd()) {
        DesktopRecord r;
        r.TestPath = c.Str("TestPath");
        r.TestCaption = c.Str("TestCaption");
        out.push_back(std::move(r));
    }
    return out;
}

std::string WriteDesktopRecords(const std::vector<DesktopRecord>& records) {
    std::string out;
    ByteWriter w(out);
    for (const DesktopRecord& r : records) {
        w.Str(r.TestPath, "TestPath");
        w.Str(r.TestCaption, "TestCaption");
    }
    return out;
}

namespace {

// Only a file that is not there counts as missing; any other failure to look
// is left to the read, which reports it.
bool FileMissing(const std::string& fileName) {
    struct stat st {};
    return ::stat(fileName.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

void AppendDesktopRecord(const std::string& fileName, const DesktopRecord& record) {
    // A missing file is the empty list; any other failure to read it must not
    // turn into a file that lost what it held.
    std::string bytes = FileMissing(fileName) ? std::string() : ReadWholeFile(fileName);
    bytes += WriteDesktopRecords({record});
    WriteWholeFile(fileName, bytes);
}

void RemoveDesktopRecords(const std::string& fileName, std::string_view testPath) {
    std::vector<DesktopRecord> kept;
    for (DesktopRecord& r : ReadDesktopRecords(ReadWholeFile(fileName)))
        if (r.TestPath != testPath)
            kept.push_back(std::move(r));
    WriteWholeFile(fileName, WriteDesktopRecords(kept));
}

void EmptyDesktopFiles(const std::string& folder) {
    WriteWholeFile(JoinPath(folder, kLocalDesktopFile), {});
    WriteWholeFile(JoinPath(folder, kRemoteDesktopFile), {});
}
