// The settings command of the main window: the administrator's login, the
// settings dialog, and the desktop built again after OK.

#include "platform/Log.h"
#include "platform/Messages.h"
#include "testing/ui/Access.h"
#include "testing/ui/CpText.h"
#include "testing/ui/EditServer.h"
#include "testing/ui/Main.h"
#include "testing/ui/Options.h"

void Tmf::Options1Click() {
    if (!AdminLoginPassed(this, ProgramFolder()))
        return;
    TOptions* options = EnsureOptionsForm(this);
    options->SetProgramFolder(ProgramFolder());
    TEditServerForm* editor = EnsureEditServerForm(this);
    editor->ModuleUpdate = [this](const std::string& url) { CheckModuleUpdate(url, true); };
    editor->InfoUpdate = [this](const std::string& url) { CheckInfoUpdate(url, true); };
    options->SetEditor(editor);
    if (ExecModal(*options) != QDialog::Accepted)
        return;
    // The server list may have changed what the desktop shows.
    LoadEmbeddedTests();
}

// Stand-in until the downloads land (real bodies: testing/ui/Main_info.cpp).
void Tmf::CheckModuleUpdate(const std::string& baseUrl, bool forced) {
    qCInfo(lcVeskor) << "module update asked through" << FromCp(baseUrl) << "forced" << forced;
    TestingMessage(QStringLiteral("Обновления недоступны."), 0);
}

// Stand-in until the downloads land (real bodies: testing/ui/Main_info.cpp).
void Tmf::CheckInfoUpdate(const std::string& baseUrl, bool forced) {
    qCInfo(lcVeskor) << "information update asked through" << FromCp(baseUrl) << "forced"
                     << forced;
    TestingMessage(QStringLiteral("Обновления недоступны."), 0);
}
