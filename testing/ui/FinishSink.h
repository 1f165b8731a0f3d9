#pragma once
// The end of a test as the window runs it: the results writer's sink over the
// platform (message boxes, the progress window, the registry, the report library)
// and the order of FinishTest's steps around the writing.

#include "common/HandOff.h"
#include "testing/core/ResultsWriter.h"

#include <functional>
#include <string>

class QWidget;
class Registry;

// The report library's entry point: the work folder and the layout file, as
// zero-terminated code-page-1251 strings that the caller owns; no result.
extern "C" {
typedef void (*ExecutePersonalProc)(const char* workFolder, const char* captionFile);
}
inline constexpr const char* kReportEntryPoint = handoff::kReportEntryPoint;

// Appends one book result to "ResultBuffer" under key (created when missing), counts
// it in "ResultCnt" and sets "ResultLength", as one change of the registry: another
// program reading the key sees all three before or all three after. A count or
// length that is missing or of another type is recounted (AppendToBookValues).
// Throws ResultSinkError, with everything as it was, when the registry cannot be
// written (DiskFull when it is out of space) or the buffer cannot be added to.
void AppendBookResultToRegistry(Registry& registry, const std::string& key,
                                const std::string& entry);
// Takes the last stored entry equal to entry out again; logs what fails.
void WithdrawBookResultFromRegistry(Registry& registry, const std::string& key,
                                    const std::string& entry);

// Loads the library by its full path, calls its "ExecutePersonal" with the two
// paths (local file names, handed over in code page 1251), waits for its return and
// unloads it.
ReportCall CallReportLibrary(const std::string& libraryPath, const std::string& workFolder,
                             const std::string& captionFile);

class TFinishSink : public ResultSink {
public:
    // owner: the window that owns the progress window.
    explicit TFinishSink(QWidget* owner);

    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void ShowStandardError(const std::string& text) override;
    void ShowProgress(const std::string& caption) override;
    void SetProgress(int position) override;
    void CloseProgress() override;
    void AppendBookResult(const std::string& key, const std::string& entry) override;
    void WithdrawBookResult(const std::string& key, const std::string& entry) override;
    ReportCall CallReport(const std::string& libraryPath, const std::string& workFolder,
                          const std::string& captionFile) override;
    // Hands the body to Upload; without one the failure is shown.
    void StartUpload(const std::string& url, const std::string& body) override;
    // The remote client's upload (the main window's).
    std::function<void(const std::string& url, const std::string& body)> Upload;

private:
    QWidget* owner_;
};

// What FinishTest does to the window around the writing.
struct FinishTestWindow {
    std::function<void()> StopTestingView;
    std::function<void()> FreeTestData;
    std::function<void()> CloseWindow;  // the program ends with it
    std::function<void()> Terminate;    // tell the application to end
};

// FinishTest: takes the view down, writes the results and shows the report
// (through sink), then frees the test and closes the window; ends the program when
// the local base cannot be opened, and leaves the window open on the desktop when a
// write failed. Returns what happened.
FinishOutcome RunFinishTest(TestSession& session, const TestOptions& options,
                            const FinishTestContext& context, ResultSink& sink,
                            const FinishTestWindow& window);
