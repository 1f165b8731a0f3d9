// The examinee's sign-in during the opening. Kept apart from the opening's own
// file: the sign-in window's header and the opening's header both declare a
// type of the same name.

#include "testing/ui/Main.h"

#include "platform/Messages.h"
#include "testing/ui/CpText.h"
#include "testing/ui/Edit97.h"
#include "testing/ui/FIO.h"
#include "testing/ui/Loading.h"

SignInResult Tmf::RunSignIn() {
    TFIOForm form(this);
    form.SetProgramFolder(ProgramFolder());
    form.CloseLoadingWindow = [] { CloseLoadingForm(); };
    if (ExecModal(form) != QDialog::Accepted)
        return {};
    return form.Result();
}
