#pragma once
// A textbook window over a container made for the test, with its registry
// and temp folder inside a fresh folder.

#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "platform/Registry.h"
#include "platform/TempFiles.h"
#include "tests/support/ContainerWriter.h"
#include "tests/support/TempDir.h"
#include "textbook/ui/BookPage.h"
#include "textbook/ui/MainForm.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The engine must know the command schemes before the application starts.
inline const bool kBookSchemesRegistered = [] {
    // The engine's sandbox cannot run as root (test machines often do).
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    RegisterBookSchemes();
    SetEngineLanguage();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Processes events until done() holds or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class BookUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = dir_.File("config");
        temp_ = dir_.File("tmp");
        std::filesystem::create_directories(config_);
        std::filesystem::create_directories(temp_);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        setenv("TMPDIR", temp_.c_str(), 1);
    }
    void TearDown() override {
        form_.reset();
        ReleaseRunFolder();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("TMPDIR");
    }

    TMainForm& Open(const container::Book& book) {
        bytes_ = container::WriteBook(book);
        form_ = std::make_unique<TMainForm>(BookBlob(bytes_));
        return *form_;
    }

    // A file beside the pages, and one beside the programs the window carries.
    std::string Temp(const std::string& name) const { return form_->TempFolderPath() + name; }
    std::string Program(const std::string& name) const {
        return form_->ProgramFolderPath() + name;
    }
    std::string Key() const { return form_->BookKey(); }

    // Runs action and waits until the page pane has loaded what it was sent to.
    bool LoadAndWait(const std::function<void()>& action) {
        QSignalSpy finished(form_->Page, &QWebEnginePage::loadFinished);
        action();
        return WaitFor([&] { return finished.count() > 0 && AskedPageIsShown(); });
    }
    // Waits for the page the window showed while it was made.
    bool WaitPageLoaded() {
        return WaitFor([this] { return AskedPageIsShown(); });
    }
    // The page object takes the address it is sent to at once, and says it is
    // loading only once the engine has started; a refused command link's own
    // load can end in between. So the document itself must be the page asked
    // for and have loaded.
    bool AskedPageIsShown() {
        const QUrl asked = QUrl::fromLocalFile(form_->LastNavigation());
        if (form_->Page->url() != asked || form_->Page->isLoading())
            return false;
        auto answer = std::make_shared<QVariantList>();
        auto done = std::make_shared<bool>(false);
        form_->Page->runJavaScript("[location.href, document.readyState]",
                                   [answer, done](const QVariant& v) {
                                       *answer = v.toList();
                                       *done = true;
                                   });
        if (!WaitFor([&] { return *done; }) || answer->size() != 2)
            return false;
        return QUrl(answer->at(0).toString()).toLocalFile() == asked.toLocalFile() &&
               answer->at(1).toString() == QLatin1String("complete");
    }

    std::string ReadTemp(const std::string& name) const { return ReadWholeFile(Temp(name)); }
    // What the file the page pane was last sent to holds.
    std::string ShownFile() const {
        return ReadWholeFile(form_->LastNavigation().toLocal8Bit().toStdString());
    }
    // The text the page pane shows (once the page has one).
    QString ShownText() {
        auto text = std::make_shared<QString>();
        auto done = std::make_shared<bool>(false);
        form_->Page->runJavaScript("document.body ? document.body.innerText : ''",
                                   [text, done](const QVariant& v) {
                                       *text = v.toString();
                                       *done = true;
                                   });
        WaitFor([&] { return *done; });
        return *text;
    }

    TempDir dir_;
    std::string config_, temp_;
    std::string bytes_;
    std::unique_ptr<TMainForm> form_;
};
