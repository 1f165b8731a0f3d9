// The local results base over arbitrary files, as a run stores its result: the
// walk of "veskor.dt3" from its records' size fields, and the scans of
// "groups.dat" and "questions.dat" behind the lookups. The input holds all
// three (fuzz/SeedFormats.h); its first byte says whether a new text and a new
// section name go in with the record, and whether the store is taken back.
//
// A store must leave each file as its whole records, then what was added: the
// record after the end the in-memory scan finds, the text only when no record
// with its size and CRC was there; bytes that hold no record are copied aside
// first. Taken back, every file is as it was and no copy is left. A base opened
// again (now through "questions.idx") finds the same numbers.

#include "common/CRCUnit.h"
#include "common/ResultFiles.h"
#include "common/comtypes.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedFormats.h"
#include "testing/core/ResultsBase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using fuzz::Check;

constexpr std::string_view kText = "a text";
constexpr std::string_view kSection = "a section";

std::string Read(const fs::path& p) { return ReadWholeFile(p.string()); }

bool Exists(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }

// The number the base must give a text: the first record with its size and
// CRC, else the next one.
int32_t ExpectedText(std::string_view questions, const BaseScan& scan) {
    const uint32_t crc = Crc32(kText);
    int32_t found = 0;
    ScanQuestionsBase(questions, [&](int32_t n, uint32_t stored, std::string_view body) {
        if (found == 0 && stored == crc && body.size() == kText.size())
            found = n;
    });
    return found != 0 ? found : scan.Count + 1;
}

int32_t ExpectedSection(std::string_view groups, const BaseScan& scan) {
    int32_t found = 0;
    ScanGroupsBase(groups, [&](int32_t n, std::string_view name) {
        if (found == 0 && name == kSection)
            found = n;
    });
    return found != 0 ? found : scan.Count + 1;
}

// What a store leaves of a file whose whole records end at scan.ValidEnd.
std::string Appended(std::string_view old, const BaseScan& scan, const std::string& added) {
    return std::string(old.substr(0, scan.ValidEnd)) + added;
}

void CheckCopy(const fs::path& file, bool torn, std::string_view old) {
    const fs::path copy = file.string() + ".damaged-1";
    Check(Exists(copy) == torn);
    if (torn)
        Check(Read(copy) == old);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::LogCounter log;
    const fuzzseed::ResultBaseFiles in =
        fuzzseed::SplitResultBaseInput(std::string_view(reinterpret_cast<const char*>(data), size));
    const bool addText = in.Switches & 1;
    const bool addSection = in.Switches & 2;
    const bool takeBack = in.Switches & 4;

    const fs::path& dir = fuzz::ScratchFolder("fuzz_resultbase");
    for (const auto& e : fs::directory_iterator(dir))
        fs::remove(e.path());
    const fs::path groups = dir / kGroupsBaseFileName;
    const fs::path questions = dir / kQuestionsBaseFileName;
    const fs::path records = dir / kResultBaseFileName;
    WriteWholeFile(groups.string(), in.Groups, Durability::Temporary);
    WriteWholeFile(questions.string(), in.Questions, Durability::Temporary);
    WriteWholeFile(records.string(), in.Records, Durability::Temporary);

    const BaseScan groupScan = ScanGroupsBase(in.Groups);
    const BaseScan textScan = ScanQuestionsBase(in.Questions);
    const BaseScan recordScan = ScanResultBase(in.Records);
    const int32_t textNumber = ExpectedText(in.Questions, textScan);
    const int32_t sectionNumber = ExpectedSection(in.Groups, groupScan);
    const bool newText = addText && textNumber > textScan.Count;
    const bool newSection = addSection && sectionNumber > groupScan.Count;

    FullResultRecord record;
    record.TestTitle = "t";
    const std::string entry = ResultBaseRecordBytes(record);
    {
        ResultsBase base(dir.string());
        if (addText)
            Check(base.TextIndex(kText, Crc32(kText)) == textNumber);
        if (addSection)
            Check(base.SectionIndex(kSection) == sectionNumber);
        base.Prepare(&entry);
        if (takeBack) {
            base.Abandon();
            Check(Read(groups) == in.Groups && Read(questions) == in.Questions &&
                  Read(records) == in.Records);
            for (const auto& e : fs::directory_iterator(dir))
                Check(e.path().string().find(".damaged-") == std::string::npos);
            log.Take();
            return 0;
        }
        base.Finish();
    }
    Check(Read(records) == Appended(in.Records, recordScan, entry));
    CheckCopy(records, recordScan.TornTail, in.Records);
    Check(Read(questions) ==
          (newText ? Appended(in.Questions, textScan, QuestionTextRecordBytes(kText))
                   : std::string(in.Questions)));
    CheckCopy(questions, newText && textScan.TornTail, in.Questions);
    Check(Read(groups) ==
          (newSection ? Appended(in.Groups, groupScan, SectionNameRecordBytes(kSection))
                      : std::string(in.Groups)));
    CheckCopy(groups, newSection && groupScan.TornTail, in.Groups);

    // Opened again, through the index the first store wrote or brought up to date.
    {
        ResultsBase again(dir.string());
        Check(again.TextCount() == textScan.Count + (newText ? 1 : 0));
        Check(again.SectionCount() == groupScan.Count + (newSection ? 1 : 0));
        if (addText)
            Check(again.TextIndex(kText, Crc32(kText)) == textNumber);
        if (addSection)
            Check(again.SectionIndex(kSection) == sectionNumber);
        Check(again.TextCount() == textScan.Count + (newText ? 1 : 0));
    }
    // However many records the files hold, the log gets a few lines.
    Check(log.Take() <= 8);
    return 0;
}
