#pragma once
// Byte layouts of the result files and records: the one-result file "oneres.bin",
// the complete record of the results base and of the upload body "result.bin", the
// short record of the textbook's "ResultBuffer", their common trailer, and the
// local results base files "questions.dat", "groups.dat" and "veskor.dt3".
//
// Writers produce the exact bytes. Readers take bytes that may come from anywhere
// (a file left by another program, a registry value): every length and count is
// checked against what remains, so a cut or hostile input ends in
// ResultFormatError, never in a wild read or an allocation sized by a bogus field.

#include "common/HandOff.h"
#include "common/comtypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ResultFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// File names of the result files and of the local results base.
inline constexpr const char* kPersonalResultFileName = handoff::kPersonalResultFile;
inline constexpr const char* kUploadResultFileName = handoff::kUploadBodyFile;
inline constexpr const char* kQuestionsBaseFileName = handoff::kResultBaseQuestionsFile;
inline constexpr const char* kGroupsBaseFileName = handoff::kResultBaseGroupsFile;
inline constexpr const char* kResultBaseFileName = handoff::kResultBaseFile;

// Versions from this one on carry the test's own trailer; older ones the default.
inline constexpr int32_t kTrailerVersion = 20061;

struct SectionComment {
    std::string Name;
    std::string Text;  // bzip2-compressed rich text
    bool operator==(const SectionComment&) const = default;
};

// Display options and the selected comments; the default value is the trailer of
// tests older than kTrailerVersion (01 then ten zero bytes).
struct ResultTrailer {
    uint8_t ShowGrades = 1;
    uint8_t ShowTestResult = 0;
    uint8_t ShowSectionResults = 0;
    std::string TestComment;  // bzip2-compressed rich text; empty = none
    std::vector<SectionComment> SectionComments;
    bool operator==(const ResultTrailer&) const = default;

    void Write(TStream& out) const;
};

// One question of "oneres.bin".
struct ResultFileEntry {
    int32_t SourceId = 0;
    int32_t Number = 0;
    double Scored = 0;
    double Possible = 0;
    std::string Body;  // bzip2-compressed rich text, as the test holds it
    std::string GroupName;
    int32_t KindCode = 0;
    std::string Answer;
    int32_t SecondsSpent = 0;
    bool operator==(const ResultFileEntry&) const = default;

    void Write(TStream& out) const;
};

// "oneres.bin". QuestionCount is written as the number of entries.
struct PersonalResultFile {
    int32_t ExtendedProtocolAllowed = 0;
    int32_t Reserved = 0;
    std::string ExamineeName;
    std::string TestTitle;
    std::string Directory1, Directory2, Directory3;
    std::string LevelText;
    double Date = 0;
    double Time = 0;
    double Scored = 0;
    double Possible = 0;
    int32_t MinutesUsed = 0;
    uint16_t AnsweredCount = 0;
    uint8_t Reserved1 = 0, Reserved2 = 0;
    std::vector<ResultFileEntry> Entries;
    ResultTrailer Trailer;
    bool operator==(const PersonalResultFile&) const = default;

    void Write(TStream& out) const;
    std::string ToBytes() const;
};

PersonalResultFile ReadPersonalResultFile(std::string_view bytes);

// The base keeps texts and section names once, in their own files, and refers to
// them by 1-based record number; the upload body carries them inline.
enum class RecordForm { Local, Remote };

struct QuestionResultEntry {
    int32_t SourceId = 0;
    int32_t Number = 0;
    double Scored = 0;
    double Possible = 0;
    int32_t TextIndex = 0;     // Local
    std::string Body;          // Remote
    uint32_t BodyCrc = 0;      // Remote
    int32_t SectionIndex = 0;  // Local
    std::string GroupName;     // Remote
    int32_t KindCode = 0;
    std::string Answer;
    int32_t SecondsSpent = 0;
    bool operator==(const QuestionResultEntry&) const = default;

    void Write(TStream& out, RecordForm form) const;
};

// The complete record of a credit-mode test. QuestionCount and EntriesSize are
// written from the entries; LevelText belongs to the Remote form only.
struct FullResultRecord {
    int32_t Reserved = 0;
    std::string ExamineeName;
    std::string TestTitle;
    std::string Directory1, Directory2, Directory3;
    int32_t LevelIndex = 0;
    std::string LevelText;
    double Date = 0;
    double Time = 0;
    double Scored = 0;
    double Possible = 0;
    int32_t MinutesUsed = 0;
    uint16_t AnsweredCount = 0;
    uint8_t Reserved1 = 0, Reserved2 = 0;
    int32_t FullMarksCount = 0;
    std::vector<QuestionResultEntry> Entries;
    ResultTrailer Trailer;
    bool operator==(const FullResultRecord&) const = default;

    void Write(TStream& out, RecordForm form) const;
    std::string ToBytes(RecordForm form) const;
};

FullResultRecord ReadFullResultRecord(std::string_view bytes, RecordForm form);

// The short record the textbook viewer lists.
struct BookResultRecord {
    std::string ExamineeName;
    std::string TestTitle;
    double Date = 0;
    double Time = 0;
    double Scored = 0;
    double Possible = 0;
    int32_t MinutesUsed = 0;
    int32_t QuestionCount = 0;
    uint16_t AnsweredCount = 0;
    int32_t FullMarksCount = 0;
    uint8_t ShowGrades = 1;
    uint8_t ShowTestResult = 0;
    std::string GradeText;
    bool operator==(const BookResultRecord&) const = default;

    void Write(TStream& out) const;
    std::string ToBytes() const;
};

// Reads one record that fills the bytes exactly.
BookResultRecord ReadBookResultRecord(std::string_view bytes);

// "ResultBuffer": records back to back, each after an int32 record length.
// Appends one entry (prefix and record) to the buffer.
void AppendBookResult(std::string& buffer, const BookResultRecord& record);

struct ResultBufferEntry {
    BookResultRecord Record;
    size_t Offset = 0;  // of the length prefix in the buffer
    size_t Size = 0;    // prefix and record bytes as walked
};

struct ResultBufferWalk {
    std::vector<ResultBufferEntry> Entries;
    // An entry would have run past the end of the buffer; the walk stopped there.
    bool Truncated = false;
};

// Walks up to count entries field by field, as the textbook viewer does: the length
// prefix is stepped over, not trusted. The buffer is "ResultBuffer" cut to
// "ResultLength" bytes.
ResultBufferWalk WalkResultBuffer(std::string_view buffer, int32_t count);

struct ResultBufferRewrite {
    std::string Buffer;
    int32_t Count = 0;
};

// The buffer without entry n (1-based), every other entry copied in order with its
// length prefix set to the bytes it holds. nullopt when n names no readable entry.
std::optional<ResultBufferRewrite> RemoveBookResult(std::string_view buffer, int32_t count,
                                                    int32_t n);

// "questions.dat": records {int32 body size + 4, uint32 CRC-32 of the body, body}.
std::string QuestionTextRecordBytes(std::string_view body);

struct BaseScan {
    int32_t Count = 0;    // whole records
    size_t ValidEnd = 0;  // end of the last whole record (or of the header)
    bool TornTail = false;  // bytes after ValidEnd that hold no whole record
};

// Calls visit(number from 1, stored CRC, body) for every whole record.
using QuestionTextVisitor = std::function<void(int32_t, uint32_t, std::string_view)>;
BaseScan ScanQuestionsBase(std::string_view bytes, const QuestionTextVisitor& visit = {});

// "groups.dat": records {str section name}.
std::string SectionNameRecordBytes(std::string_view name);
using SectionNameVisitor = std::function<void(int32_t, std::string_view)>;
BaseScan ScanGroupsBase(std::string_view bytes, const SectionNameVisitor& visit = {});

// "veskor.dt3": int32 8 when the testing module created the file, then records
// {int32 record size, FullResultRecord in the Local form}. A file made elsewhere (an
// empty one) has no header.
inline constexpr int32_t kResultBaseHeader = 8;
std::string ResultBaseHeaderBytes();
std::string ResultBaseRecordBytes(const FullResultRecord& record);

struct ResultBase {
    bool HasHeader = false;
    std::vector<FullResultRecord> Records;
    BaseScan Scan;
};

// Record sizes are checked against the file; a record whose bytes do not read as a
// record throws ResultFormatError; a cut last record is reported in Scan.TornTail.
ResultBase ReadResultBase(std::string_view bytes);
// The same without parsing records: counts and the end of the last whole record.
BaseScan ScanResultBase(std::string_view bytes);

// "result.bin", the upload body: int32 1, int32 record size, the Remote record, str
// grade text.
struct UploadResultFile {
    int32_t Marker = 1;
    FullResultRecord Record;
    std::string GradeText;
    bool operator==(const UploadResultFile&) const = default;

    std::string ToBytes() const;
};

UploadResultFile ReadUploadResultFile(std::string_view bytes);
