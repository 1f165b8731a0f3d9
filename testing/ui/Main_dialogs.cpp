// The help menu (contents, field of use, about), the sibling tools (local
// results, reference lists), and the switch "AllCommands" that shows every
// command at start-up and puts the remote servers on the desktop.

#include "testing/ui/Main.h"

#include "common/comtypes.h"
#include "common/Log.h"
#include "common/ui/RichView.h"
#include "common/ui/Themed.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "platform/SiblingWindow.h"
#include "testing/core/ServerList.h"
#include "testing/ui/About2.h"
#include "testing/ui/About3.h"
#include "testing/ui/Access.h"
#include "testing/ui/CpText.h"
#include "testing/ui/VeskorSettings.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

void Tmf::HookDialogCommands() {
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    connect(N58, &QAction::triggered, this, [this] { N58Click(); });
    connect(N27, &QAction::triggered, this, [this] { N27Click(); });
    connect(N41, &QAction::triggered, this, [this] { N41Click(); });
}

void Tmf::ShowAllCommands() {
    if (!allCommands_)
        return;
    N5->menuAction()->setVisible(true);
    for (QAction* a : ToolBar3->actions())
        if (ToolBar3->widgetForAction(a) == ToolbarButton971)
            a->setVisible(true);
    for (QAction* a : {Options1, N27, N31, N2, N28, N32, N33, N34, N1, N35, N37, N49, N18, N19,
                       N20, N50, N59, N41})
        a->setVisible(true);
}

QStringList Tmf::RemoteServerCaptions() const {
    QStringList captions;
    // A damaged list gives the servers before the damage (logged by the reader).
    for (const ServerRecord& server : ReadServerList(ProgramFolder() + kServerListFile))
        captions << FromCp(server.DisplayName);
    return captions;
}

void Tmf::N6Click() {
    // One window for the whole run: its picture is loaded once.
    if (!about2_)
        about2_ = new TAbout2Form(ProgramFolder(), this);
    about2_->Label2->setVisible(true);
    about2_->RxLabel1->setVisible(true);
    about2_->Label2->setText(QStringLiteral("Свободный клиентский модуль"));
    about2_->RxLabel1->setText(QStringLiteral("Версия  2.1.0 Beta от 20.08.08"));
    ExecModal(*about2_);
}

void Tmf::N58Click() {
    const std::string path = ProgramFolder() + "area.rtf";
    TAbout3Form w(this);
    w.setWindowTitle(QStringLiteral("Область применения"));
    try {
        w.RO->LoadRtf(ReadWholeFile(path));
    } catch (...) {
        qCWarning(lcVeskor) << "the field-of-use text is not shown:"
                            << CurrentExceptionText().c_str();
        TestingMessage(QStringLiteral("Невозможно прочитать файл ") + QString::fromStdString(path),
                       2);
        return;
    }
    ExecModal(w);
}

bool Tmf::SiblingLoginGranted() {
    // The local results and the reference lists are guarded like the settings.
    return AdminLoginPassed(this, ProgramFolder());
}

void Tmf::StartSibling(const char* program) {
    const std::string path = ProgramFolder() + program;
    // The sibling programs are not part of this package: without one the
    // command does nothing, as a failed start does.
    if (!QFileInfo(QString::fromStdString(path)).isFile()) {
        qCWarning(lcVeskor) << "no sibling program" << path.c_str() << "to start";
        return;
    }
    if (!StartProgram(path, {"dropdata"}, ProgramFolder()))
        qCWarning(lcVeskor) << "the sibling program" << path.c_str() << "did not start";
}

void Tmf::N27Click() {
    if (!SiblingLoginGranted())
        return;
    if (const WindowHandle open = FindSiblingWindow("Результаты", {})) {
        // Asked for from the event loop, once the login window has gone: its
        // closing first hands the focus back to this window (eventFilter),
        // which would take it from the results window again.
        QTimer::singleShot(0, this, [open] {
            if (!BringWindowToTop(open))
                qCWarning(lcVeskor) << "the local-results window" << open
                                    << "cannot be brought to the front";
        });
        return;
    }
    StartSibling("drovanet.exe");
}

void Tmf::N41Click() {
    if (!SiblingLoginGranted())
        return;
    StartSibling("users.exe");
}
