#include "report/PersonalCalls.h"

#include "common/Cp1251.h"
#include "common/Log.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/TempFiles.h"
#include "platform/Translations.h"
#include "report/Personal.h"
#include "report/TempProtocols.h"

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string Arg(const char* cp1251) {
    return cp1251 ? Cp1251ToUtf8(cp1251) : std::string();
}

std::string Folder(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// A caller without a QApplication (a tool that only wants the protocol file) gets
// one for the length of the call; without a display it draws offscreen, and then
// no message box may wait for a click that cannot come.
class CallApplication {
public:
    // A window that is to be shown needs a display; without one (and without a
    // platform chosen by the caller) nothing is made and CanShowWidgets says no.
    explicit CallApplication(bool offscreenAllowed) {
        if (QCoreApplication::instance())
            return;
        const bool noDisplay = std::getenv("QT_QPA_PLATFORM") == nullptr &&
                               Empty(std::getenv("DISPLAY")) &&
                               Empty(std::getenv("WAYLAND_DISPLAY"));
        if (noDisplay && !offscreenAllowed)
            return;
        if (noDisplay) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            platformSet_ = true;
        }
        // A display of the caller's own usually comes without a platform setting:
        // an unset variable reads as no setting, not as a text to compare.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (noDisplay || (platform && std::string_view(platform) == "offscreen"))
            previous_ = SetMessageResponder([](const MessageRequest& r) {
                return r.defaultButton != QMessageBox::NoButton ? r.defaultButton
                                                                : QMessageBox::Ok;
            });
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    ~CallApplication() {
        if (!app_)
            return;
        app_.reset();
        if (previous_)
            SetMessageResponder(std::move(*previous_));
        if (platformSet_)
            ::unsetenv("QT_QPA_PLATFORM");
    }
    CallApplication(const CallApplication&) = delete;
    CallApplication& operator=(const CallApplication&) = delete;

    // False when the caller runs a non-widget application: no window can be made.
    static bool CanShowWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

private:
    static bool Empty(const char* s) { return !s || !*s; }

    std::unique_ptr<QApplication> app_;
    std::optional<MessageResponder> previous_;
    bool platformSet_ = false;
    static inline int argc_ = 1;
    static inline char arg0_[] = "lumbra";
    static inline char* argv_[] = {arg0_, nullptr};
};

}  // namespace

void ExecutePersonalCall(const char* workFolder, const char* layoutFile) {
    try {
        const std::string folder = Folder(Arg(workFolder));
        const std::string layout = Arg(layoutFile);
        CallApplication app(false);
        if (!CallApplication::CanShowWidgets())
            return;
        // The report's dialogs in Russian, unless the caller translates them.
        ScopedToolkitTranslations translations;
        RemoveStaleProtocolFiles(SystemTempPath(), kProtocolKeepSeconds);
        TPersonalForm form;
        form.WorkFolder = folder;
        form.CaptionFile = layout;
        ExecModal(form);
        form.FormClose();
    } catch (...) {
        // Nothing may cross the C boundary.
        qCWarning(lcLumbra) << "ExecutePersonal: the report ended early:"
                            << CurrentExceptionText().c_str();
    }
}

void GetRtfPersonalCall(const char* workFolder, const char* resultFile, const char* outRtfFile,
                        const char* layoutFile) {
    try {
        const std::string folder = Folder(Arg(workFolder));
        const std::string result = Arg(resultFile);
        const std::string out = Arg(outRtfFile);
        const std::string layout = Arg(layoutFile);
        CallApplication app(true);
        if (!CallApplication::CanShowWidgets())
            return;
        ScopedToolkitTranslations translations;
        RemoveStaleProtocolFiles(SystemTempPath(), kProtocolKeepSeconds);
        TPersonalForm form;
        form.WorkFolder = folder;
        form.ResultFile = result;
        form.CaptionFile = layout;
        form.LoadPersonalResult(1);
        form.ExportProtocol(1, 0, out);
        form.FormClose();
    } catch (...) {
        // Nothing may cross the C boundary.
        qCWarning(lcLumbra) << "GetRtfPersonal: no protocol written:"
                            << CurrentExceptionText().c_str();
    }
}
