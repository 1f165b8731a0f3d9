#pragma once
// The results writer: the final points of a finished test, the result documents
// built from the session ("oneres.bin", the base or upload record, the book record)
// and FinishTest's writing steps, with the window, the registry, the report library
// and the upload reached through ResultSink.

#include "common/HandOff.h"
#include "common/ResultFiles.h"
#include "common/StoredValue.h"
#include "testing/core/Question.h"
#include "testing/core/ResultsBase.h"
#include "testing/core/TestStream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Texts of the results writer, shown as the system shows them.
inline constexpr const char* kMsgIoError = "Ошибка ввода/вывода.";
inline constexpr const char* kMsgDatabaseError =
    "Невозможно создать или открыть файл базы данных.";
inline constexpr const char* kMsgDiskFull = "Недостаточно места на диске.";
inline constexpr const char* kMsgNoReportLibrary = "Невозможно загрузить библиотеку lumbra.dll";
// A credit-mode result that did not reach the textbook's results page.
inline constexpr const char* kMsgRegistryNotWritable =
    "Невозможно записать результат теста в реестр: он не появится на странице результатов "
    "учебника.";
inline constexpr const char* kMsgRegistryUnusable =
    "Результаты тестов учебника, записанные в реестре, повреждены: новый результат не может "
    "быть к ним добавлен и не появится на странице результатов учебника.";
// Followed by KeptInFileText of the kept copy.
inline constexpr const char* kMsgResultKept = "Результат теста ";
// No folder took that copy.
inline constexpr const char* kMsgResultNotKept =
    "Копию результата теста сохранить в файле не удалось.";
// A file of the local results base held bytes that are no records.
inline constexpr const char* kMsgBaseFileDamaged = "Файл базы результатов «";
inline constexpr const char* kMsgBaseFileKeptAs =
    "» содержал повреждённые записи. Его прежнее содержимое сохранено в файле «";
inline constexpr const char* kProgressCaptionWriting = "Запись результатов...";
inline constexpr const char* kReportLibraryName = handoff::kReportLibraryFile;
inline constexpr const char* kLocalCaptionFileName = handoff::kRegistrationLayoutFile;
inline constexpr const char* kRemoteCaptionFileName = handoff::kRemoteLayoutFile;
inline constexpr const char* kUploadRequest = "/sendresults";
// The rights of every file that holds a result ("oneres.bin", the upload body,
// a kept copy): its owner's alone.
inline constexpr unsigned kResultFileMode = 0600;
inline constexpr const char* kBookResultKeyPrefix = handoff::kBookKeyPrefix;

// How every message that names the file a result was kept in says so:
// "сохранён в файле «path»."
std::string KeptInFileText(const std::string& path);

// The registry key of a textbook's results.
std::string BookResultKey(const std::string& bookName);

// The possible points of a choice question scored per variant: the sum of the k
// largest variant weights of its answer block (int32 n, then n x {str, byte
// weight}); all of them when k >= n, 0 when k <= 0. A block cut short counts the
// variants that are whole.
double ChoicePossiblePoints(std::string_view answerData, int64_t k);

// Minutes used: the minute in progress counts, 0 without a time limit.
int32_t MinutesUsed(const TestSession& session);

struct ResultTotals {
    double Scored = 0;    // capped at Possible
    double Possible = 0;
    int32_t MinutesUsed = 0;
    int32_t QuestionCount = 0;
    uint16_t AnsweredCount = 0;
    int32_t FullMarksCount = 0;  // Earned == MaxPoints exactly
};

// Settles the final points: recomputes MaxPoints of the choice questions scored per
// variant, then sums. The total scored is capped at the total possible; single
// questions are not.
ResultTotals SettleTotals(TestSession& session);

// Plain text of a comment's rich text as the rich-edit control gives it (paragraphs
// separated by CR LF), in code page 1251. Bytes that are not rich text are taken as
// plain text.
std::string RichTextPlain(std::string_view richText);

struct TrailerSelection {
    ResultTrailer Trailer;
    std::string GradeText;  // of the selected test-level comment
};

// The trailer by the test's version: the default for old tests, else the option bytes
// and the comments that the totals select, recompressed for the result files. A
// comment whose text does not decompress is taken with an empty text.
TrailerSelection BuildResultTrailer(const TestOptions& options, const QuestionList& questions,
                                    double scored, double possible);

struct ResultDocuments {
    PersonalResultFile Personal;
    FullResultRecord Record;
    BookResultRecord Book;
    std::string GradeText;
};

// Builds the three documents in one pass over the questions. base, when given
// (local mode), resolves section names always and question texts when
// lookUpTexts is set (credit mode); without a base the record carries them inline.
// progress, when set, receives Trunc(i / count x 100) before question i.
ResultDocuments BuildResultDocuments(const TestSession& session, const TestOptions& options,
                                     const ResultTotals& totals, double date, double time,
                                     ResultsBase* base, bool lookUpTexts,
                                     const std::function<void(int)>& progress = {});

enum class MessageIcon { Information, Warning, Error };

enum class ReportCall {
    Shown,         // the library was loaded and its export ran
    LoadFailed,    // the library could not be loaded
    ExportMissing  // loaded, but it has no "ExecutePersonal"; unloaded again
};

// Why a book result did not reach the registry.
enum class BookResultFault {
    NotWritable,  // the registry cannot be written (or read) at all
    DiskFull,     // no space left for the registry
    Unusable,     // the stored values are of a kind that cannot be added to
};

// The book result was not stored; what() tells why, for the log.
class ResultSinkError : public std::runtime_error {
public:
    explicit ResultSinkError(const std::string& what,
                             BookResultFault fault = BookResultFault::NotWritable)
        : std::runtime_error(what), fault_(fault) {}
    BookResultFault Fault() const { return fault_; }

private:
    BookResultFault fault_;
};

// "ResultCnt", "ResultLength" and "ResultBuffer" after one more entry.
struct BookValuesAfterAppend {
    int32_t Count = 0;
    std::string Buffer;  // "ResultLength" is its size
    // Not empty when a count or length had to be recounted: what was done, for
    // the log.
    std::string Repair;
};

// Adds entry (int32 record length + BookResultRecord) to the stored values. A
// "ResultCnt" or "ResultLength" that is missing, negative or not an integer is
// recounted from the buffer's whole records (bytes after them that do not read
// as a record are left out); a buffer that is no binary value cannot be added
// to: ResultSinkError(Unusable), nothing to write. Also throws when the buffer
// would outgrow its int32 length.
BookValuesAfterAppend AppendToBookValues(const StoredValue& count, const StoredValue& length,
                                         const StoredValue& buffer, std::string_view entry);

// The stored values without the last entry equal to entry: the take-back of an
// append whose partner store failed. nullopt when no such entry is there.
std::optional<BookValuesAfterAppend> WithdrawFromBookValues(const StoredValue& count,
                                                            const StoredValue& length,
                                                            const StoredValue& buffer,
                                                            std::string_view entry);

// What FinishTest needs from the window and the platform.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    // TestingMessage: caption "Тестирование".
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
    // The window's standard error display, for errors the class library raises.
    virtual void ShowStandardError(const std::string& text) = 0;
    virtual void ShowProgress(const std::string& caption) { (void)caption; }
    virtual void SetProgress(int position) { (void)position; }
    virtual void CloseProgress() {}
    // Under the current user's key (created when missing): "ResultBuffer" += entry,
    // "ResultCnt" += 1 (1 when it does not exist), "ResultLength" := the buffer's new
    // length, as one atomic change. entry is int32 record length + BookResultRecord.
    // Stored values that cannot be read as they should are repaired where they can
    // be (AppendToBookValues). Throws ResultSinkError when the entry is not stored,
    // with nothing changed.
    virtual void AppendBookResult(const std::string& key, const std::string& entry) = 0;
    // Takes back an entry that AppendBookResult stored, when the results base could
    // not store its record after all. Failures are logged, not thrown.
    virtual void WithdrawBookResult(const std::string& key, const std::string& entry) = 0;
    // Loads the report library by full path, calls "ExecutePersonal"(workFolder,
    // captionFile), waits for it and unloads it.
    virtual ReportCall CallReport(const std::string& libraryPath, const std::string& workFolder,
                                  const std::string& captionFile) = 0;
    // Remote credit mode: post body to url asynchronously (the window stays).
    virtual void StartUpload(const std::string& url, const std::string& body) = 0;
};

struct FinishTestContext {
    uint8_t RemoteMode = 0;
    std::string BookName;
    std::string ProgramFolder;  // folder of the running program
    std::string TempFolder;     // TempFolder
    // Where a result that reached none of its stores is kept, a folder that
    // outlives the run's temp folder; empty: none.
    std::string KeptResultsFolder;
    // The last places for that copy, tried in order: the user's temp folders
    // (UserTempFolders()), which outlive the run; never the run's own folder,
    // which goes with it. Empty: none.
    std::vector<std::string> SystemTempFolders;
    ResultsDisk* Disk = nullptr;  // nullptr: the real file system
    // The date and the time of day written into the results; default: now.
    std::function<void(double& date, double& time)> Clock;
};

enum class FinishOutcome {
    Closed,         // free the test data and close the main window
    Terminate,      // the local base could not be opened: end the program
    Stopped,        // a write failed and was reported: the window stays open
    UploadStarted,  // remote credit mode: the upload runs; free the test data
};

// FinishTest after the testing view has been taken down: settles the points, writes
// "oneres.bin", in credit mode the book record and the base record ("veskor.dt3"
// locally, "result.bin" for a test from the server), then shows the report or
// starts the upload. Every file is written whole or not at all; a failure is
// reported through the sink and leaves the files as they were. A registry that
// takes no book record loses only that record: the examinee is told that
// the textbook's results page will not show the result, the base keeps its
// record and the upload starts; a local result is also kept in a copy of
// "oneres.bin" ("oneres-N.bin" in the folder for kept results, else in the
// user's temp folders, never the run's) that no clean-up removes. A base that
// cannot take its record is left as it was and the result is kept in such a
// copy as well; when the registry took the book record already, it is taken
// back.
FinishOutcome FinishTestCore(TestSession& session, const TestOptions& options,
                             const FinishTestContext& context, ResultSink& sink);

// The texts of the class library's file errors.
std::string FileOpenErrorText(const std::string& path, int err);
std::string FileCreateErrorText(const std::string& path, int err);
