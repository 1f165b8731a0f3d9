#include "testing/ui/FinishSink.h"

#include "common/Cp1251.h"
#include "common/HandOff.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "testing/ui/Loading.h"

#include <QApplication>
#include <QLabel>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kResultCnt = handoff::kResultCntValue;
constexpr const char* kResultLength = handoff::kResultLengthValue;
constexpr const char* kResultBuffer = handoff::kResultBufferValue;

std::string IntData(int32_t v) {
    std::string d(4, '\0');
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        d[size_t(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return d;
}

// The class library's texts for a value it cannot read.
[[noreturn]] void Unreadable(const char* name, bool missing) {
    const char* what = missing ? "Failed to get data for '" : "Invalid data type for '";
    throw ResultSinkError(std::string(what) + name + "'");
}

const RegValue& Existing(const RegKey& key, const char* name) {
    auto it = key.values.find(RegistryHive::Fold(name));
    if (it == key.values.end())
        Unreadable(name, true);
    return it->second;
}

int32_t IntegerOf(const RegKey& key, const char* name) {
    const RegValue& v = Existing(key, name);
    if (v.type != RegDataType::Integer || v.data.size() != 4)
        Unreadable(name, false);
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<unsigned char>(v.data[size_t(i)]);
    return static_cast<int32_t>(u);
}

void Put(RegKey& key, const char* name, RegDataType type, std::string data) {
    RegValue& v = key.values[RegistryHive::Fold(name)];
    if (v.name.empty())
        v.name = name;
    v.type = type;
    v.data = std::move(data);
}

// Local file name -> the code-page-1251 string the library takes.
std::string LibraryString(const std::string& path) {
    return Utf8ToCp1251(QString::fromLocal8Bit(path.c_str()).toStdString());
}

}  // namespace

void AppendBookResultToRegistry(Registry& registry, const std::string& key,
                                const std::string& entry) {
    try {
        registry.Update([&](RegistryHive& hive) {
            RegKey& k = hive.CreateKey(key);
            std::string buffer;
            int32_t count = 1;
            if (k.values.count(RegistryHive::Fold(kResultCnt))) {
                count = IntegerOf(k, kResultCnt);
                const int32_t length = IntegerOf(k, kResultLength);
                const RegValue& stored = Existing(k, kResultBuffer);
                if (stored.type != RegDataType::Binary || length < 0)
                    Unreadable(kResultBuffer, false);
                // The length counts the bytes that belong to the buffer; a value
                // shorter than that gives what it has, never bytes from nowhere.
                buffer = stored.data.substr(
                    0, std::min<size_t>(size_t(length), stored.data.size()));
                count = count == INT32_MAX ? count : count + 1;
            }
            buffer += entry;
            if (buffer.size() > size_t(INT32_MAX))
                throw ResultSinkError("Failed to set data for 'ResultBuffer'");
            Put(k, kResultCnt, RegDataType::Integer, IntData(count));
            Put(k, kResultLength, RegDataType::Integer, IntData(int32_t(buffer.size())));
            Put(k, kResultBuffer, RegDataType::Binary, std::move(buffer));
            return true;
        });
    } catch (const RegistryError&) {
        // The key cannot be opened or created: the record stays out of the
        // registry and the test goes on.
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
    const int kind = icon == MessageIcon::Information ? 0 : icon == MessageIcon::Warning ? 1 : 2;
    TestingMessage(QString::fromUtf8(text.data(), qsizetype(text.size())), kind);
}

void TFinishSink::ShowStandardError(const std::string& text) {
    ::ShowMessage(owner_, QApplication::applicationDisplayName(),
                  QString::fromUtf8(text.data(), qsizetype(text.size())), QMessageBox::Critical);
}

void TFinishSink::ShowProgress(const std::string& caption) {
    TLoadingForm* form = EnsureLoadingForm(owner_);
    form->ShowProgress(QString::fromUtf8(caption.data(), qsizetype(caption.size())));
    form->Label1->clear();
}

void TFinishSink::SetProgress(int position) {
    if (LoadingForm)
        LoadingForm->SetPosition(position);
}

void TFinishSink::CloseProgress() { CloseLoadingForm(); }

void TFinishSink::AppendBookResult(const std::string& key, const std::string& entry) {
    Registry registry(RootKey::CurrentUser);
    AppendBookResultToRegistry(registry, key, entry);
}

ReportCall TFinishSink::CallReport(const std::string& libraryPath, const std::string& workFolder,
                                   const std::string& captionFile) {
    return CallReportLibrary(libraryPath, workFolder, captionFile);
}

void TFinishSink::StartUpload(const std::string& url, const std::string& body) {
    (void)body;
    ShowStandardError("The results cannot be sent to " + url +
                      ": this program has no connection to a test server.");
}

// ---------------------------------------------------------------- RunFinishTest

FinishOutcome RunFinishTest(TestSession& session, const TestOptions& options,
                            const FinishTestContext& context, ResultSink& sink,
                            const FinishTestWindow& window) {
    if (window.StopTestingView)
        window.StopTestingView();
    const FinishOutcome outcome = FinishTestCore(session, options, context, sink);
    switch (outcome) {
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
