#pragma once
// What the remote-flow tests share: a private settings tree and program
// folder, the main window made over them, the script that answers its
// dialogs and messages, and an event loop run until something happened.
#include "platform/Messages.h"
#include "testing/ui/Main.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

class RemoteWindowFixture : public ::testing::Test {
protected:
    RemoteWindowFixture()
        : config_("XDG_CONFIG_HOME", dir_.File("config")),
          machine_("XDG_CONFIG_DIRS", dir_.File("machine")) {}
    ~RemoteWindowFixture() override { CloseWindow(); }

    // The window goes before a server the derived fixture stops, so it never
    // talks to one that is gone.
    void CloseWindow() {
        if (form_) {
            form_->Session.TestRunning = 0;
            form_.reset();
        }
    }

    std::string Prog() const { return dir_.File("prog") + "/"; }

    // The main window of a module in Prog() that carries no test.
    Tmf& Window() {
        TmfEnvironment env;
        env.ProgramFolder = Prog();
        env.ReadResource = [](const std::string&) -> std::optional<std::string> {
            return std::nullopt;
        };
        form_ = std::make_unique<Tmf>(std::move(env));
        return *form_;
    }

    // Runs the event loop until done() holds; the guard only stops a hang.
    template <class Pred>
    bool Spin(Pred done) {
        QDeadlineTimer guard(30000);
        while (!done() && !guard.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
        return done();
    }

    // Every message shown so far, for a failure's text.
    QString Messages() const {
        QString all;
        for (const MessageRequest& m : script_.Shown())
            all += m.text + " | ";
        return all;
    }

    TempDir dir_;
    ScopedEnv config_, machine_;
    MessageScript script_;
    std::unique_ptr<Tmf> form_;
};
