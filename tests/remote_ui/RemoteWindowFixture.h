#pragma once
// What the remote-flow tests share over the testing window's fixture: the
// machine's settings tree of their own, the script that answers the window's
// dialogs and messages, and an event loop run until something happened.
#include "platform/Messages.h"
#include "tests/support/TestingWindowFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <string>

class RemoteWindowFixture : public TestingWindowFixture {
protected:
    RemoteWindowFixture() : machine_("XDG_CONFIG_DIRS", MakeDir("machine")) {}
    // The window goes while the script still answers for it.
    ~RemoteWindowFixture() override { CloseWindow(); }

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

    ScopedEnv machine_;
    MessageScript script_;
};
