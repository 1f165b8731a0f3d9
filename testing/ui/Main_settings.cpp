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
    editor->ModuleUpdate = [this](const std::string& url) { CheckModuleUpdate(FromCp(url), true); };
    editor->InfoUpdate = [this](const std::string& url) { CheckInfoUpdate(FromCp(url), true); };
    options->SetEditor(editor);
    if (ExecModal(*options) != QDialog::Accepted)
        return;
    // The server list may have changed what the desktop shows.
    LoadEmbeddedTests();
}
