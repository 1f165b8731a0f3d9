#pragma once
// The test stream: its header, options, groups and result comments, and the
// reader that walks it. The stream comes from outside (the test editor writes it),
// so every length and count is checked against the bytes that remain: a cut or
// damaged stream ends the reading with TestStreamError, never with a wild read or
// an allocation sized by a bogus field.

#include "common/Results.h"
#include "common/comtypes.h"
#include "testing/core/Question.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Oldest and newest format versions the reader accepts.
constexpr int32_t kTestVersionMin = 2006;
constexpr int32_t kTestVersionMax = 20068;

// Why a test stream could not be read.
enum class TestStreamFault {
    UnsupportedVersion,  // version outside kTestVersionMin..kTestVersionMax
    Truncated,           // a field runs past the end of its stream
    Damaged,             // a value no writer produces (negative length, absurd count...)
    Decompression,       // a bzip2 block that does not decompress
    TooLarge,            // the expanded data would pass the reading's memory budget
};

class TestStreamError : public std::runtime_error {
public:
    TestStreamError(TestStreamFault fault, const std::string& what)
        : std::runtime_error(what), fault_(fault) {}
    TestStreamFault Fault() const { return fault_; }

private:
    TestStreamFault fault_;
};

// The header fields that the opening acts on (the options and comment lists that
// the main window keeps are in TestOptions).
struct TestHeader {
    int32_t Version = 0;
    std::string Title;            // cut at its first zero byte
    int32_t ShuffleVariantsValue = 0;
    bool ShuffleVariants = false; // ShuffleVariantsValue == 1
    int32_t Mode = 0;             // 0 credit, 1 check, 2 training
    int32_t FinishRule = 0;
    std::string Information;      // the information blob as stored (bzip2 rich text)
    double PeriodStart = 0;
    double PeriodEnd = 0;
    int32_t TotalMinutes = 0;
    uint8_t ShuffleQuestionsByte = 0;
    bool ShuffleQuestions = false;  // ShuffleQuestionsByte == 1
    uint8_t MayGoBackByte = 0;
    int32_t GroupCount = 0;
};

// What the main window keeps of the stream: version, option bytes and the result
// comments of the test and of its sections.
struct TestOptions {
    int32_t TestVersion = 0;
    uint8_t ShowTestResult = 0;
    uint8_t ShowGrades = 1;
    uint8_t TestResultInPercent = 0;
    uint8_t CheckValidityPeriod = 0;
    uint8_t ShowSectionResults = 0;
    uint8_t SplitTimePerQuestion = 0;
    uint8_t ExtendedProtocolAllowed = 0;
    TTestResultList TestResults;
    TGroupResultList GroupResults;

    // Back to the state before a reading: defaults, empty lists.
    void Reset();
};

// One group block with its settings, every question record read from it (main
// questions and sub-questions in reading order) and its selection data.
struct TestGroup {
    int32_t Index = 0;  // 1-based position in the stream
    std::string GroupTitle;
    std::string SectionName;  // becomes GroupName of the questions and comments
    uint8_t FixedSelectionByte = 0;
    uint8_t RandomSelectionByte = 0;
    uint8_t Percent = 0;
    uint8_t RandomByPercentByte = 0;
    bool FixedSelection = false;   // byte == 1
    bool RandomSelection = false;  // byte == 1
    bool RandomByPercent = false;  // byte == 1
    int32_t BlockSize = 0;
    int32_t GroupKind = 0;
    // Payload settings.
    uint8_t AbsoluteWeight = 0;
    uint8_t PartialCredit = 0;
    int32_t DefaultWeight = 0;
    int32_t QuestionCount = 0;
    QuestionList Questions;
    // Selection data: present when FixedSelection or RandomSelection is set.
    bool HasSelectionData = false;
    std::string SelectionData;  // the n bytes as read
    // Comments: present from version 20061 (the bands go to TestOptions::GroupResults).
    bool HasComments = false;
    uint8_t CommentsInPercent = 0;
    int32_t CommentCount = 0;
};

// What the selection needs of a question record: its id, its parent's and
// whether sub-questions follow it.
struct QuestionShape {
    int32_t SourceId = 0;
    int32_t ParentId = 0;
    bool HasSubQuestions = false;
    bool operator==(const QuestionShape&) const = default;
};

// A group's records stepped over without reading them (OutlineGroup).
struct GroupOutline {
    std::vector<QuestionShape> Records;  // every record, sub-questions too, in reading order
    // Records[TopFirst[t]] is the first of top-level record t and of its
    // sub-questions; one more entry closes the last.
    std::vector<size_t> TopFirst;
};

// Group-kind thresholds of the format.
constexpr int32_t kGroupKindSkippedStrings = 305;
constexpr int32_t kGroupKindExplanation = 306;
constexpr int32_t kGroupKindAttachment = 307;
constexpr int32_t kGroupKindAutoOpen = 308;
constexpr int32_t kGroupKindAttachmentName = 309;
constexpr int32_t kGroupKindScrambledFirst = 311;
constexpr int32_t kGroupKindScrambledLast = 313;
constexpr int32_t kGroupKindExtraString = 313;
constexpr int32_t kGroupKindScrambledAnswers = 314;
constexpr int32_t kGroupKindCurrentTyped = 315;
constexpr int32_t kGroupKindPatternMode = 316;

// Caps the data a reading expands into memory (decompressed explanations and
// information, rebuilt answer blocks) so that a small hostile stream cannot make it
// allocate gigabytes. The default scales with the stream.
class ReadBudget {
public:
    explicit ReadBudget(size_t bytes) : left_(bytes) {}
    static ReadBudget ForStream(int64_t streamSize);
    // Accounts for n more bytes; throws TestStreamError(TooLarge) past the budget.
    void Take(size_t n);
    size_t Left() const { return left_; }

private:
    size_t left_;
};

// Result comments: the band's text bytes (from position 0 of text) become the
// comment's Text, still compressed.
void AddTestResultComment(TTestResultList& list, int32_t low, int32_t high, TStream& text);
void AddGroupResultComment(TGroupResultList& list, int32_t low, int32_t high, TStream& text,
                           uint8_t inPercent, const std::string& sectionName,
                           int32_t groupIndex);

// Walks one test stream front to back: the header with options and test comments,
// then one group block after another.
class TestStreamReader {
public:
    // The stream is read from position 0; budget defaults to ReadBudget::ForStream.
    explicit TestStreamReader(TStream& stream);
    TestStreamReader(TStream& stream, ReadBudget budget);
    // Reads bytes that the caller keeps unchanged while reading (a mapped
    // file, say), without a copy; the budget follows their size.
    explicit TestStreamReader(std::string_view bytes);
    ~TestStreamReader();
    TestStreamReader(const TestStreamReader&) = delete;
    TestStreamReader& operator=(const TestStreamReader&) = delete;

    // Rewinds, checks the version (TestStreamError UnsupportedVersion) and reads the
    // header, the option bytes and the test comments. The options are reset first.
    // Reseeds the random generator after the header, as the opening does.
    void ReadHeader(TestHeader& header, TestOptions& options);

    // Reads the next group block: settings, payload with its question records,
    // selection data and comments (into options.GroupResults). progress, when set,
    // receives Trunc(i / count * 100) before question record i.
    void ReadGroup(int32_t index, const TestHeader& header, TestOptions& options,
                   TestGroup& group, const std::function<void(int)>& progress = {});

    // The same in steps, so that the records of a large group can be read a few
    // at a time: BeginGroup reads the group's settings, ReadGroupRecord the next
    // record with its sub-records (false once none is left), EndGroup the
    // records still unread, then the selection data and the comments.
    void BeginGroup(int32_t index, const TestHeader& header, TestOptions& options,
                    TestGroup& group, const std::function<void(int)>& progress = {});
    bool ReadGroupRecord(TestGroup& group);
    void EndGroup(TestGroup& group, TestOptions& options);
    // Between BeginGroup and EndGroup: the group's selection data, read ahead
    // of its records (nullopt when the group has none or it does not read).
    std::optional<std::string> PeekSelectionData(const TestGroup& group) const;
    // Right after BeginGroup: the shapes of all the group's records, stepped
    // over without reading them; false (and a warning logged) when they do
    // not step over, the group is then read as it comes and its reading
    // reports the damage.
    bool OutlineGroup(GroupOutline& outline);
    // After OutlineGroup: top-level record t of the group with its
    // sub-questions, read out of turn; ReadGroupRecord takes these questions
    // in its place when it gets there. Its random draws are the same whenever
    // it is read (RandomBranch keyed by the group and the record's place).
    QuestionList ReadGroupRecordAhead(const TestGroup& group, size_t t);
    // Replaces the progress of the group begun.
    void SetGroupProgress(std::function<void(int)> progress);

    ReadBudget& Budget() { return budget_; }
    // Bytes of the stream not read yet.
    size_t Left() const { return bytes_.size() - pos_; }

private:
    void ReadHeaderFields(TestHeader& header, TestOptions& options);
    void BeginGroupFields(int32_t index, const TestHeader& header, TestGroup& group,
                          const std::function<void(int)>& progress);
    bool ReadGroupRecordFields(TestGroup& group);
    void EndGroupFields(TestGroup& group, TestOptions& options);

    // The group between BeginGroup and EndGroup.
    struct PendingGroup;

    TStream* stream_ = nullptr;  // null: bytes_ was given
    ReadBudget budget_;
    // The whole stream, loaded by ReadHeader: a view of a memory stream's own
    // bytes (which the caller keeps unchanged while reading), else of own_.
    std::string_view bytes_;
    std::string own_;
    size_t pos_ = 0;
    std::unique_ptr<PendingGroup> pending_;
    std::string descrambled_;
};

// The validity period holds on today when start day <= today <= end day, each
// reduced to its calendar day (both ends included).
bool InsideValidityPeriod(double periodStart, double periodEnd, double today);
