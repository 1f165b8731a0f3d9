/*
 * Builds and runs the sign-in dialog. FormShow reads the layout, the three reference lists and the
 * examinees, either from files in the program folder or from the template streams, whichever
 * setter was called last. ApplyView then shows, hides and captions the rows, resizes the window
 * and sets focus. Each chooser button fills the shared select form from those lists. Each pick
 * stores an id, and for the name it also stores an access code. Button1Click hands every entry to
 * CheckSignIn and accepts only on Ok. done clears the lists on every way the dialog ends.
 */
#include "testing/ui/FIO.h"

#include "common/HandOff.h"
#include "testing/ui/ButtonComps.h"
#include "testing/ui/CpText.h"
#include "testing/ui/Edit97.h"
#include "testing/ui/Select.h"
#include "platform/DialogRules.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

constexpr int kClientWidth = 382;
constexpr int kPanel2Height = 40;
// Outer height above the client area at design.
constexpr int kFrameHeight = 31;

QFrame* MakePanel(QWidget* parent, const char* name, int height) {
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFixedHeight(height);
    return p;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int y) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setGeometry(16, y, 340, 16);
    return l;
}

TEdit97* MakeEdit(QWidget* parent, const char* name, int y, int width) {
    auto* e = new TEdit97(parent);
    e->setObjectName(name);
    e->setGeometry(16, y, width, 21);
    return e;
}

TSelButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x,
                       const QString& hint) {
    auto* b = new TSelButton(parent);
    b->setObjectName(name);
    b->setGeometry(x, 22, 24, 21);
    b->SetAlignment(TSelButton::TAlignment::taCenter);
    b->SetColorBorder(QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    b->SetCaption(caption);
    b->setToolTip(hint);
    return b;
}

const QString kChooseHint = QStringLiteral("Выбор значения справочника");
const QString kClearHint = QStringLiteral("Очистка поля справочника");

}  // namespace

TFIOForm::TFIOForm(QWidget* owner) : QDialog(owner) {
    setObjectName("FIOForm");
    setWindowTitle(QStringLiteral("Регистрация..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    // kSignInPanel1Height is the full height with every row shown. ApplyView later replaces both
    // this and the window size with the layout's heights.
    Panel1 = MakePanel(this, "Panel1", kSignInPanel1Height);
    Panel2 = MakePanel(this, "Panel2", kPanel2Height);
    auto* rows = new QVBoxLayout(Panel1);
    rows->setContentsMargins(0, 8, 0, 0);  // the spacer above the rows
    rows->setSpacing(0);

    PanelSpr1 = MakePanel(Panel1, "PanelSpr1", 48);
    Label1 = MakeLabel(PanelSpr1, "Label1", QStringLiteral("Справочник №1:"), 4);
    Spr1Edit = MakeEdit(PanelSpr1, "Spr1Edit", 22, 292);
    SB1 = MakeButton(PanelSpr1, "SB1", QStringLiteral("..."), 314, kChooseHint);
    BtnClr1 = MakeButton(PanelSpr1, "BtnClr1", QStringLiteral("X"), 342, kClearHint);

    PanelSpr2 = MakePanel(Panel1, "PanelSpr2", 48);
    Label3 = MakeLabel(PanelSpr2, "Label3", QStringLiteral("Справочник №2:"), 4);
    Spr2Edit = MakeEdit(PanelSpr2, "Spr2Edit", 22, 292);
    SelButton3 = MakeButton(PanelSpr2, "SelButton3", QStringLiteral("..."), 314, kChooseHint);
    SelButton4 = MakeButton(PanelSpr2, "SelButton4", QStringLiteral("X"), 342, kClearHint);

    PanelSpr4 = MakePanel(Panel1, "PanelSpr4", 48);
    Label5 = MakeLabel(PanelSpr4, "Label5", QStringLiteral("Справочник №3:"), 4);
    Spr4Edit = MakeEdit(PanelSpr4, "Spr4Edit", 22, 292);
    SelButton7 = MakeButton(PanelSpr4, "SelButton7", QStringLiteral("..."), 314, kChooseHint);
    SelButton8 = MakeButton(PanelSpr4, "SelButton8", QStringLiteral("X"), 342, kClearHint);

    PanelFam = MakePanel(Panel1, "PanelFam", 48);
    Label2 = MakeLabel(PanelFam, "Label2", QStringLiteral("Фамилия, Имя, Отчество:"), 4);
    FamEdit = MakeEdit(PanelFam, "FamEdit", 22, 292);
    SelButton5 = MakeButton(PanelFam, "SelButton5", QStringLiteral("..."), 314, kChooseHint);
    SelButton6 = MakeButton(PanelFam, "SelButton6", QStringLiteral("X"), 342, kClearHint);

    PanelSpr3 = MakePanel(Panel1, "PanelSpr3", 48);
    Label4 = MakeLabel(PanelSpr3, "Label4", QStringLiteral("   "), 4);
    Spr3Edit = MakeEdit(PanelSpr3, "Spr3Edit", 22, 160);
    // The code field is masked and holds at most 10 characters.
    MakePasswordField(*Spr3Edit);
    Spr3Edit->setMaxLength(10);

    PanelBrain = MakePanel(Panel1, "PanelBrain", 39);
    Label6 = MakeLabel(PanelBrain, "Label6", QStringLiteral("Уровень знаний:"), 0);
    BBox = new QComboBox(PanelBrain);
    BBox->setObjectName("BBox");
    BBox->setEditable(false);
    BBox->setGeometry(16, 16, 292, 21);

    // Rows stack top-down in this order, and the stretch takes up what is left. Hiding a row
    // therefore pulls the rows below it up.
    for (QFrame* row : {PanelSpr1, PanelSpr2, PanelSpr4, PanelFam, PanelSpr3, PanelBrain})
        rows->addWidget(row);
    rows->addStretch();

    Button1 = new QPushButton(QStringLiteral("ОК"), Panel2);
    Button1->setObjectName("Button1");
    // With a width of 382, OK sits at x = 382 − 176 − 16 = 190 and Cancel at x = 382 − 96 = 286.
    // Both are 80 wide, leaving an 16-pixel gap between them.
    Button1->setGeometry(kClientWidth - 2 * 88 - 16, 8, 80, 25);
    Button2 = new QPushButton(QStringLiteral("Отмена"), Panel2);
    Button2->setObjectName("Button2");
    Button2->setGeometry(kClientWidth - 88 - 8, 8, 80, 25);
    SetDefaultButton(*this, Button1);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(Panel1);
    v->addWidget(Panel2);
    setFixedSize(kClientWidth, kSignInPanel1Height + kPanel2Height);

    SB1->OnClick = [this](TSelButton*) { SB1Click(); };
    SelButton3->OnClick = [this](TSelButton*) { SelButton3Click(); };
    SelButton7->OnClick = [this](TSelButton*) { SelButton7Click(); };
    SelButton5->OnClick = [this](TSelButton*) { SelButton5Click(); };
    BtnClr1->OnClick = [this](TSelButton*) { BtnClr1Click(); };
    SelButton4->OnClick = [this](TSelButton*) { SelButton4Click(); };
    SelButton8->OnClick = [this](TSelButton*) { SelButton8Click(); };
    SelButton6->OnClick = [this](TSelButton*) { SelButton6Click(); };
    // A read-only field opens its chooser on any key, Tab and arrows included.
    auto chooserOnKey = [](std::function<void()> open) {
        // An editable field answers false and opens nothing. A read-only one opens its chooser and
        // answers true.
        return [open](TEdit97* edit, QKeyEvent*) {
            if (!edit->isReadOnly())
                return false;
            open();
            return true;
        };
    };
    Spr1Edit->OnKeyDown = chooserOnKey([this] { SB1Click(); });
    Spr2Edit->OnKeyDown = chooserOnKey([this] { SelButton3Click(); });
    Spr4Edit->OnKeyDown = chooserOnKey([this] { SelButton7Click(); });
    FamEdit->OnKeyDown = chooserOnKey([this] { SelButton5Click(); });
    connect(Button1, &QPushButton::clicked, this, &TFIOForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFIOForm::Button2Click);
}

void TFIOForm::SetProgramFolder(const std::string& folder) {
    folder_ = folder;
    // The two setters choose the source through remote_, so whichever was called last decides
    // where FormShow reads from.
    remote_ = false;
}

void TFIOForm::SetTemplates(TStream* cfg, TStream* list1, TStream* list2, TStream* list4,
                            TStream* users) {
    templates_[0] = cfg;
    templates_[1] = list1;
    templates_[2] = list2;
    templates_[3] = list4;
    templates_[4] = users;
    remote_ = true;
}

void TFIOForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TFIOForm::done(int r) {
    // FormClose runs before every ending (OK, Cancel or closing the window), so the lists never
    // outlive one showing.
    FormClose();
    QDialog::done(r);
}

void TFIOForm::FormShow() {
    // Every showing starts over. Earlier picks and lists are dropped, and the level list is
    // refilled from the layout.
    SelectedId1 = SelectedId2 = SelectedId3 = -1;
    ReferenceList1.clear();
    ReferenceList2.clear();
    ReferenceList3.clear();
    ExamineeList.clear();
    BBox->clear();

    const std::string dir = folder_.empty() ? std::string(".") : folder_;
    std::optional<LayoutReadResult> layout;
    if (remote_) {
        TMemoryStream empty;
        // A missing layout stream is read as an empty one, and each stream is rewound first so
        // repeated showings read it from the start.
        TStream& s = templates_[0] ? *templates_[0] : empty;
        s.Seek(0);
        layout = ReadRegistrationLayout(s);
    } else {
        layout = ReadRegistrationLayoutFile(dir + "/" + handoff::kRegistrationLayoutFile);
    }
    // A null layout still gives a view. MakeSignInView is left to choose what to show then.
    const SignInView view = MakeSignInView(layout ? &*layout : nullptr);

    // Slot i of templates_ goes with the file named beside it. Slot 3 and "spr4.dat" feed the
    // third list, which belongs to Spr4Edit. A missing stream gives an empty list.
    auto list = [&](int i, const char* file) {
        if (!remote_)
            return ReadReferenceListFile(dir + "/" + file);
        return templates_[i] ? ReadReferenceList(*templates_[i]) : std::vector<SprTiIndex>{};
    };
    ReferenceList1 = list(1, "spr1.dat");
    ReferenceList2 = list(2, "spr2.dat");
    ReferenceList3 = list(3, "spr4.dat");
    // The examinee read calls pump, which runs pending events so the window keeps repainting
    // during a long read.
    const auto pump = [] { QCoreApplication::processEvents(); };
    if (!remote_)
        ExamineeList = ReadExamineesFile(dir + "/" + handoff::kExamineesFile, pump);
    else if (templates_[4])
        ExamineeList = ReadExaminees(*templates_[4], pump);
    ApplyView(view);
}

void TFIOForm::ApplyView(const SignInView& v) {
    // A caption is replaced only when the layout supplies one. Otherwise the constructor's caption
    // stays.
    if (v.List1Label)
        Label1->setText(FromCp(*v.List1Label));
    if (v.List2Label)
        Label3->setText(FromCp(*v.List2Label));
    if (v.CodeLabel)
        Label4->setText(FromCp(*v.CodeLabel));
    if (v.List3Label)
        Label5->setText(FromCp(*v.List3Label));
    for (const auto& level : v.Levels)
        BBox->addItem(FromCp(level));
    // No level is chosen at first, so Result reports index −1 and no level text unless the user
    // picks one.
    BBox->setCurrentIndex(-1);

    struct ListRow {
        QFrame* panel;
        QLabel* label;
        TEdit97* edit;
        TSelButton* choose;
        TSelButton* clear;
        bool shown;
    };
    for (const ListRow& r : {ListRow{PanelSpr1, Label1, Spr1Edit, SB1, BtnClr1, v.List1Shown},
                             ListRow{PanelSpr2, Label3, Spr2Edit, SelButton3, SelButton4,
                                     v.List2Shown},
                             ListRow{PanelSpr4, Label5, Spr4Edit, SelButton7, SelButton8,
                                     v.List3Shown}}) {
        r.panel->setVisible(r.shown);
        // A hidden row is also disabled, and Button1Click passes these enabled flags to
        // CheckSignIn.
        r.label->setEnabled(r.shown);
        r.edit->setEnabled(r.shown);
        r.choose->SetEnabled(r.shown);
        r.clear->SetEnabled(r.shown);
    }
    PanelSpr3->setVisible(v.CodeShown);
    Spr3Edit->setEnabled(v.CodeShown);
    PanelBrain->setVisible(v.LevelShown);
    Panel1->setFixedHeight(v.Panel1Height);
    // The layout's height includes the frame. For example, a WindowHeight of 300 gives a client
    // height of 300 − 31 = 269.
    setFixedSize(kClientWidth, v.WindowHeight - kFrameHeight);
    // Placed by the toolkit at its full height: centred again at the height
    // the layout leaves it.
    CentreOnOwner(*this);

    FamEdit->setReadOnly(v.NameReadOnly);
    Spr1Edit->setReadOnly(v.List1ReadOnly);
    Spr2Edit->setReadOnly(v.List2ReadOnly);
    Spr4Edit->setReadOnly(v.List3ReadOnly);
    RowField(v.FirstFocus)->setFocus();
}

TEdit97* TFIOForm::RowField(SignInRow row) const {
    switch (row) {
    case SignInRow::List1:
        return Spr1Edit;
    case SignInRow::List2:
        return Spr2Edit;
    case SignInRow::List3:
        return Spr4Edit;
    case SignInRow::Code:
        return Spr3Edit;
    default:
        // Any row not listed, the name row included, maps to the name field.
        return FamEdit;
    }
}

void TFIOForm::FormClose() {
    ReferenceList1.clear();
    ReferenceList2.clear();
    ReferenceList3.clear();
    ExamineeList.clear();
}

void TFIOForm::ListChooser(QLabel* label, TEdit97* edit, const std::vector<SprTiIndex>& list,
                           int32_t& selectedId) {
    TSelectForm* chooser = EnsureSelectForm(this);
    const QString caption = label->text();
    chooser->setWindowTitle(caption);
    // The column caption is the label without its last character, so "Справочник №1:" becomes
    // "Справочник №1".
    chooser->SetColumnCaptions(QStringLiteral("№"), caption.left(caption.size() - 1));
    chooser->ClearRows();
    for (size_t i = 0; i < list.size(); ++i)
        chooser->AddRow(FromCp(list[i].Text), -1, QVariant::fromValue(static_cast<qulonglong>(i)));
    const int r = ExecModal(*chooser);
    QTreeWidgetItem* row = chooser->Selected();
    if (r == QDialog::Accepted && row) {
        const auto i = static_cast<size_t>(row->data(0, Qt::UserRole).toULongLong());
        if (i < list.size()) {
            edit->setText(FromCp(list[i].Text));
            selectedId = list[i].Id;
            // The examinee must be picked or typed again for the new value.
            FamEdit->clear();
        }
    }
    // The select form is shared with other choosers, so its rows are cleared after each use.
    chooser->ClearRows();
}

void TFIOForm::SB1Click() { ListChooser(Label1, Spr1Edit, ReferenceList1, SelectedId1); }
void TFIOForm::SelButton3Click() { ListChooser(Label3, Spr2Edit, ReferenceList2, SelectedId2); }
void TFIOForm::SelButton7Click() { ListChooser(Label5, Spr4Edit, ReferenceList3, SelectedId3); }

void TFIOForm::SelButton5Click() {
    TSelectForm* chooser = EnsureSelectForm(this);
    const QString caption = Label2->text();
    chooser->SetColumnCaptions(QStringLiteral("№"), caption.left(caption.size() - 1));
    chooser->ClearRows();
    // The entries come from NameChooserEntries, given the first two selected ids. Each row stores
    // the name in column 1, which is what FamEdit takes.
    for (const TiIndex* e : NameChooserEntries(ExamineeList, SelectedId1, SelectedId2)) {
        // The row carries the examinee's access code.
        chooser->AddRow(FromCp(e->Name), 0,
                        QByteArray(e->Code.data(), static_cast<qsizetype>(e->Code.size())));
    }
    chooser->setWindowTitle(QStringLiteral("Фамилия, Имя, Отчество:"));
    const int r = ExecModal(*chooser);
    QTreeWidgetItem* row = chooser->Selected();
    if (r == QDialog::Accepted && row) {
        FamEdit->setText(row->text(1));
        // The stored access code belongs to the picked examinee and is passed to CheckSignIn as
        // in.AccessCode.
        AccessCode = row->data(0, Qt::UserRole).toByteArray().toStdString();
        if (Spr3Edit->isEnabled())
            Spr3Edit->setFocus();
    }
    chooser->ClearRows();
}

void TFIOForm::BtnClr1Click() {
    Spr1Edit->clear();
    SelectedId1 = -1;
}
void TFIOForm::SelButton4Click() {
    Spr2Edit->clear();
    SelectedId2 = -1;
}
void TFIOForm::SelButton8Click() {
    Spr4Edit->clear();
    SelectedId3 = -1;
}
void TFIOForm::SelButton6Click() { FamEdit->clear(); }

void TFIOForm::Button1Click() {
    SignInEntries in;
    in.Name = ToCp(FamEdit->text());
    in.List1 = ToCp(Spr1Edit->text());
    in.List2 = ToCp(Spr2Edit->text());
    in.List3 = ToCp(Spr4Edit->text());
    in.List1Enabled = Spr1Edit->isEnabled();
    in.List2Enabled = Spr2Edit->isEnabled();
    in.List3Enabled = Spr4Edit->isEnabled();
    in.CodeEnabled = Spr3Edit->isEnabled();
    in.Code = ToCp(Spr3Edit->text());
    in.AccessCode = AccessCode;
    in.LevelShown = !PanelBrain->isHidden();
    in.LevelIndex = BBox->currentIndex();
    const SignInCheck check = CheckSignIn(in);
    // Unless access is denied, the edits show the entries as CheckSignIn returned them, even when
    // the check fails.
    if (check.Outcome != SignInOutcome::AccessDenied) {
        FamEdit->setText(FromCp(check.Entries.Name));
        Spr1Edit->setText(FromCp(check.Entries.List1));
        Spr2Edit->setText(FromCp(check.Entries.List2));
        Spr4Edit->setText(FromCp(check.Entries.List3));
    }
    if (check.Outcome == SignInOutcome::Ok) {
        // Only on Ok is the code written back and the dialog accepted. Every other outcome keeps
        // it open with a warning.
        Spr3Edit->setText(FromCp(check.Entries.Code));
        accept();
        return;
    }
    constexpr int kWarning = 1;
    TestingMessage(check.Outcome == SignInOutcome::AccessDenied
                       ? QStringLiteral("Доступ закрыт.")
                       : QStringLiteral("Регистрационные поля не заполнены."),
                   kWarning);
    // When the check names a row, focus goes to that row's field so the user can correct it.
    if (check.Focus)
        RowField(*check.Focus)->setFocus();
}

void TFIOForm::Button2Click() {
    if (CloseLoadingWindow)
        CloseLoadingWindow();
    reject();
}

SignInResult TFIOForm::Result() const {
    SignInResult r;
    // Ok is set unconditionally. Callers are meant to read this only after the dialog was
    // accepted.
    r.Ok = true;
    r.ExamineeName = ToCp(FamEdit->text());
    r.Directory1 = ToCp(Spr1Edit->text());
    r.Directory2 = ToCp(Spr2Edit->text());
    r.Directory3 = ToCp(Spr4Edit->text());
    r.LevelIndex = BBox->currentIndex();
    if (r.LevelIndex != -1)
        r.LevelText = ToCp(BBox->itemText(r.LevelIndex));
    return r;
}
