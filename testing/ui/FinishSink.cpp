/*
 * Carries out the platform side of finishing a test. The registry functions read the three
 * book-result values and write them back inside one Registry::Update callback. TFinishSink passes
 * the results writer's requests to those functions, to the message boxes, to the shared loading
 * form, to the report library and to its Upload callback. RunFinishTest stops the testing view,
 * runs FinishTestCore with the sink, then calls the window hooks that the outcome selects.
 */
#include "testing/ui/FinishSink.h"

#include "common/ByteCursor.h"
#include "common/Cp1251.h"
#include "common/HandOff.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "testing/ui/HttpClient.h"
#include "testing/ui/Loading.h"

#include <QApplication>
#include <QLabel>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

constexpr const char* kResultCnt = handoff::kResultCntValue;
constexpr const char* kResultLength = handoff::kResultLengthValue;
constexpr const char* kResultBuffer = handoff::kResultBufferValue;

std::string IntData(int32_t v) { return le::Int32Bytes(v); }

// Values are found by their folded name. A value stored under another spelling is overwritten in
// place and keeps that spelling; only a new value takes name as given. Type and data are always
// replaced.
void Put(RegKey& key, const char* name, RegDataType type, std::string data) {
    RegValue& v = key.values[RegistryHive::Fold(name)];
    if (v.name.empty())
        v.name = name;
    v.type = type;
    v.data = std::move(data);
}

void PutBookValues(RegKey& k, BookValuesAfterAppend values) {
    Put(k, kResultCnt, RegDataType::Integer, IntData(values.Count));
    // The length is read from the buffer before the next line moves the buffer out. Swapping the
    // two lines would store the length of a moved-from string.
    Put(k, kResultLength, RegDataType::Integer, IntData(int32_t(values.Buffer.size())));
    Put(k, kResultBuffer, RegDataType::Binary, std::move(values.Buffer));
}

// Out of space, over quota and file too large count as a full disk; any other errno gives
// NotWritable.
BookResultFault FaultOf(const RegistryError& e) {
    const int err = e.Errno();
    return err == ENOSPC || err == EDQUOT || err == EFBIG ? BookResultFault::DiskFull
                                                          : BookResultFault::NotWritable;
}

// Local file name -> the code-page-1251 string the library takes.
std::string LibraryString(const std::string& path) {
    return Utf8ToCp1251(QString::fromLocal8Bit(path.c_str()).toStdString());
}

}  // namespace

void AppendBookResultToRegistry(Registry& registry, const std::string& key,
                                const std::string& entry) {
    try {
        // The old values are read and the new ones put inside the same Update callback, which
        // returns true once they are put.
        registry.Update([&](RegistryHive& hive) {
            RegKey& k = hive.CreateKey(key);
            BookValuesAfterAppend next = AppendToBookValues(
                StoredValueOf(k, kResultCnt), StoredValueOf(k, kResultLength),
                StoredValueOf(k, kResultBuffer), entry);
            // A repair is only logged; the repaired values are still written as usual.
            if (!next.Repair.empty())
                qCWarning(lcVeskor) << "book results under" << key.c_str()
                                    << "repaired:" << next.Repair.c_str();
            PutBookValues(k, std::move(next));
            return true;
        });
    } catch (const RegistryError& e) {
        throw ResultSinkError(e.what(), FaultOf(e));
    }
}

void WithdrawBookResultFromRegistry(Registry& registry, const std::string& key,
                                    const std::string& entry) {
    try {
        registry.Update([&](RegistryHive& hive) {
            RegKey* k = hive.FindKey(key);
            // A missing key, or an entry that is no longer stored, ends the callback with false,
            // and nothing is put.
            if (!k)
                return false;
            std::optional<BookValuesAfterAppend> rest = WithdrawFromBookValues(
                StoredValueOf(*k, kResultCnt), StoredValueOf(*k, kResultLength),
                StoredValueOf(*k, kResultBuffer), entry);
            if (!rest) {
                qCWarning(lcVeskor) << "the book result to take back is no longer under"
                                    << key.c_str();
                return false;
            }
            PutBookValues(*k, std::move(*rest));
            return true;
        });
    } catch (const std::exception& e) {
        qCWarning(lcVeskor) << "the book result under" << key.c_str()
                            << "cannot be taken back:" << e.what();
    }
}

ReportCall CallReportLibrary(const std::string& libraryPath, const std::string& workFolder,
                             const std::string& captionFile) {
    SharedLibrary library;
    if (!library.Load(libraryPath))
        return ReportCall::LoadFailed;
    const auto execute = library.ResolveAs<ExecutePersonalProc>(kReportEntryPoint);
    if (!execute)
        return ReportCall::ExportMissing;  // unloaded with the object
    // The library copies both strings on entry; they live until it returns.
    const std::string work = LibraryString(workFolder);
    const std::string caption = LibraryString(captionFile);
    execute(work.c_str(), caption.c_str());
    library.Unload();
    return ReportCall::Shown;
}

// ---------------------------------------------------------------- TFinishSink

TFinishSink::TFinishSink(QWidget* owner) : owner_(owner) {}

void TFinishSink::ShowMessage(const std::string& text, MessageIcon icon) {
    // Information maps to 0, Warning to 1, and every other icon to 2.
    const int kind = icon == MessageIcon::Information ? 0 : icon == MessageIcon::Warning ? 1 : 2;
    TestingMessage(QString::fromUtf8(text.data(), qsizetype(text.size())), kind);
}

void TFinishSink::ShowStandardError(const std::string& text) {
    ::ShowMessage(owner_, QApplication::applicationDisplayName(),
                  QString::fromUtf8(text.data(), qsizetype(text.size())), QMessageBox::Critical);
}

void TFinishSink::ShowProgress(const std::string& caption) {
    // The loading form is created if needed under owner_. Its first label is cleared after the
    // caption is shown.
    TLoadingForm* form = EnsureLoadingForm(owner_);
    form->ShowProgress(QString::fromUtf8(caption.data(), qsizetype(caption.size())));
    form->Label1->clear();
}

void TFinishSink::SetProgress(int position) {
    // LoadingForm is checked for null, so a position set while no form exists is dropped.
    if (LoadingForm)
        LoadingForm->SetPosition(position);
}

void TFinishSink::CloseProgress() { CloseLoadingForm(); }

void TFinishSink::AppendBookResult(const std::string& key, const std::string& entry) {
    // Each call opens its own current-user registry for its one change.
    Registry registry(RootKey::CurrentUser);
    AppendBookResultToRegistry(registry, key, entry);
}

void TFinishSink::WithdrawBookResult(const std::string& key, const std::string& entry) {
    Registry registry(RootKey::CurrentUser);
    WithdrawBookResultFromRegistry(registry, key, entry);
}

ReportCall TFinishSink::CallReport(const std::string& libraryPath, const std::string& workFolder,
                                   const std::string& captionFile) {
    return CallReportLibrary(libraryPath, workFolder, captionFile);
}

void TFinishSink::StartUpload(const std::string& url, const std::string& body) {
    // With Upload set, the body goes there and nothing is shown. Without it, no transfer starts
    // and the user only sees the error.
    if (Upload) {
        Upload(url, body);
        return;
    }
    // The address is named without the credentials it may carry.
    const QString shown = AddressForLog(QString::fromStdString(url));
    ShowStandardError("Результат теста не может быть отправлен по адресу " +
                      shown.toStdString() +
                      ": программа не связана с сервером тестирования.");
}

// ---------------------------------------------------------------- RunFinishTest

FinishOutcome RunFinishTest(TestSession& session, const TestOptions& options,
                            const FinishTestContext& context, ResultSink& sink,
                            const FinishTestWindow& window) {
    // Every window hook is optional and skipped when empty. The view is stopped before
    // FinishTestCore writes anything.
    if (window.StopTestingView)
        window.StopTestingView();
    const FinishOutcome outcome = FinishTestCore(session, options, context, sink);
    switch (outcome) {
    // Closed frees the test data before the window closes.
    case FinishOutcome::Closed:
        if (window.FreeTestData)
            window.FreeTestData();
        if (window.CloseWindow)
            window.CloseWindow();
        break;
    case FinishOutcome::UploadStarted:
        // The window stays for the upload's answer.
        if (window.FreeTestData)
            window.FreeTestData();
        break;
    // Terminate calls only the Terminate hook; the test data is not freed on this path.
    case FinishOutcome::Terminate:
        if (window.Terminate)
            window.Terminate();
        break;
    case FinishOutcome::Stopped:
        // The window stays on the desktop view; what was written stays.
        break;
    }
    return outcome;
}
