#pragma once
// A report window over a result file in a temp folder, with the folder as the
// process's temp folder and every document the report hands to the desktop
// recorded instead of opened.

#include "report/Personal.h"

#include "platform/Messages.h"
#include "platform/Shell.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", dir.Path().c_str(), 1);
        oldShell_ = SetShellResponder([this](const ShellRequest& r) {
            opened.push_back(r);
            return accept;
        });
    }
    void TearDown() override {
        SetShellResponder(oldShell_);
        if (oldTmp_)
            ::setenv("TMPDIR", oldTmp_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    std::unique_ptr<TPersonalForm> Load(const PersonalResultFile& f) {
        SaveResult(dir.File("oneres.bin"), f);
        auto form = std::make_unique<TPersonalForm>();
        form->WorkFolder = dir.Path() + "/";
        form->CaptionFile = dir.File("none.cf2");
        form->show();
        QApplication::processEvents();
        return form;
    }

    TempDir dir;
    MessageScript messages;
    std::vector<ShellRequest> opened;
    bool accept = true;  // what the desktop answers to an open request

private:
    std::optional<std::string> oldTmp_;
    ShellResponder oldShell_;
};
