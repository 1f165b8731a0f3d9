#pragma once
// The testing module's main window in a test: private settings, temp and
// runtime folders, a program folder, and the window made over resources the
// test puts in resources_ (header only: the tests that include it link the
// testing module's window code).
#include "testing/ui/Edit97.h"
#include "testing/ui/FIO.h"
#include "testing/ui/Main.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QDialog>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class TestingWindowFixture : public ::testing::Test {
protected:
    TestingWindowFixture()
        : config_("XDG_CONFIG_HOME", MakeDir("config")),
          temp_("TMPDIR", MakeDir("tmp")),
          runtime_("XDG_RUNTIME_DIR", MakeDir("run")) {
        MakeDir("prog");
    }
    ~TestingWindowFixture() override { CloseWindow(); }

    // Lets the window go whatever state the test left it in. A fixture whose
    // own members (a message script, a responder) must outlive the window
    // calls this in its destructor.
    void CloseWindow() {
        if (form_) {
            form_->Session.TestRunning = 0;
            form_.reset();
        }
    }

    // A folder of the test's own, made; its path with a trailing '/'.
    std::string MakeDir(const char* name) {
        QDir().mkpath(QString::fromStdString(dir_.File(name)));
        return dir_.File(name) + "/";
    }
    std::string ProgramDir() const { return dir_.File("prog") + "/"; }

    // A window over resources_ with ProgramDir() as its folder, not shown yet.
    Tmf& Make() {
        TmfEnvironment env;
        env.ProgramFolder = ProgramDir();
        env.ReadResource = [this](const std::string& name) -> std::optional<std::string> {
            auto it = resources_.find(name);
            if (it == resources_.end())
                return std::nullopt;
            return it->second;
        };
        form_ = std::make_unique<Tmf>(std::move(env));
        return *form_;
    }

    // A message script's answer to the sign-in window, as a person gives it:
    // the name typed, then "ОК"; any other dialog is cancelled.
    static std::function<int(QDialog&)> SignInAnswer(QString name) {
        return [name](QDialog& d) {
            auto* fio = dynamic_cast<TFIOForm*>(&d);
            if (!fio)
                return int(QDialog::Rejected);
            fio->FormShow();
            fio->FamEdit->setText(name);
            fio->Button1Click();
            return d.result();
        };
    }

    TempDir dir_;
    ScopedEnv config_, temp_, runtime_;
    std::map<std::string, std::string> resources_;
    std::unique_ptr<Tmf> form_;
};
