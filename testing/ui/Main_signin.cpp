// The examinee's sign-in during the opening. Kept apart from the opening's own
// file: the sign-in window's header and the opening's header both declare a
// type of the same name.

#include "testing/ui/Main.h"

#include "platform/Messages.h"
#include "testing/ui/CpText.h"
#include "testing/ui/Edit97.h"
#include "testing/ui/FIO.h"
#include "testing/ui/Loading.h"

#include <QComboBox>
#include <QStatusBar>

TmfSignIn Tmf::RunSignIn() {
    TmfSignIn r;
    TFIOForm form(this);
    form.SetProgramFolder(ProgramFolder());
    form.CloseLoadingWindow = [] { CloseLoadingForm(); };
    if (ExecModal(form) != QDialog::Accepted)
        return r;
    r.Ok = true;
    r.ExamineeName = ToCp(form.FamEdit->text());
    r.Directory1 = ToCp(form.Spr1Edit->text());
    r.Directory2 = ToCp(form.Spr2Edit->text());
    r.Directory3 = ToCp(form.Spr4Edit->text());
    r.LevelIndex = form.BBox->currentIndex();
    if (r.LevelIndex != -1)
        r.LevelText = ToCp(form.BBox->itemText(r.LevelIndex));
    return r;
}
