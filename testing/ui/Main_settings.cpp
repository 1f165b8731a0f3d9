// The settings command of the main window: the administrator's login, the
// settings dialog, and the desktop built again after OK.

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
    // The editor's update buttons: forced downloads through the server being edited.
    editor->ModuleUpdate = [this](const std::string& url) { CheckModuleUpdate(FromCp(url), true); };
    editor->InfoUpdate = [this](const std::string& url) { CheckInfoUpdate(FromCp(url), true); };
    options->SetEditor(editor);
    if (ExecModal(*options) != QDialog::Accepted)
        return;
    // The server list is part of what the desktop shows.
    LoadEmbeddedTests();
}
