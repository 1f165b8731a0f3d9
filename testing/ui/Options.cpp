#include "testing/ui/Options.h"

#include "common/comtypes.h"
#include "common/ui/Themed.h"
#include "platform/DialogRules.h"
#include "platform/Help.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "testing/core/AdminAccess.h"
#include "testing/ui/CpText.h"
#include "testing/ui/EditServer.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidgetItem>

QPointer<TOptions> OptionsForm;

namespace {

enum class Glyph { Add, Edit, Remove, Clear };

// The tool bar's small pictures.
QIcon ToolIcon(Glyph g) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A server box under every picture but the clearing one.
    if (g != Glyph::Clear) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(QColor(0xC8, 0xD0, 0xE0));
        p.drawRect(1, 2, 9, 12);
        p.drawLine(3, 5, 8, 5);
        p.drawLine(3, 8, 8, 8);
    }
    QPen pen(Qt::black, 2.5);
    switch (g) {
    case Glyph::Add:
        pen.setColor(QColor(0x00, 0x90, 0x00));
        p.setPen(pen);
        p.drawLine(12, 7, 12, 15);
        p.drawLine(8, 11, 16, 11);
        break;
    case Glyph::Edit:
        pen.setColor(QColor(0x20, 0x40, 0xC0));
        p.setPen(pen);
        p.drawLine(8, 15, 15, 8);
        break;
    case Glyph::Remove:
        pen.setColor(QColor(0xC0, 0x00, 0x00));
        p.setPen(pen);
        p.drawLine(8, 11, 16, 11);
        break;
    case Glyph::Clear:
        pen.setColor(QColor(0xC0, 0x00, 0x00));
        p.setPen(pen);
        p.drawLine(3, 3, 13, 13);
        p.drawLine(13, 3, 3, 13);
        break;
    }
    return QIcon(pm);
}

QAction* ToolAction(TXPToolBar* bar, const char* name, Glyph g, const QString& hint) {
    QAction* a = bar->addAction(ToolIcon(g), QString());
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    if (QWidget* w = bar->widgetForAction(a))
        w->setObjectName(name);
    return a;
}

QLabel* FieldLabel(QWidget* parent, const char* name, const QString& text, int y) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(10, y + 3, 184, 16);
    return l;
}

QLineEdit* CredentialEdit(QWidget* parent, const char* name, int y, bool hidden) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(196, y, 180, 21);
    // The stored form keeps twenty characters: a longer name or password would
    // be cut on the way to the file and could never be typed back.
    e->setMaxLength(static_cast<int>(kCredentialMaxLength));
    if (hidden)
        MakePasswordField(*e);
    return e;
}

}  // namespace

TOptions::TOptions(QWidget* owner) : QDialog(owner) {
    setObjectName("Options");
    setWindowTitle(QStringLiteral("Параметры..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(407, 248);

    PageControl1 = new TXPPageControl(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setGeometry(6, 6, 395, 203);
    TabSheet1 = new TXPTabSheet(PageControl1);
    TabSheet1->setObjectName("TabSheet1");
    TabSheet2 = new TXPTabSheet(PageControl1);
    TabSheet2->setObjectName("TabSheet2");
    PageControl1->addTab(TabSheet1, QStringLiteral("Сервер"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Доступ"));

    ToolBar1 = new TXPToolBar(TabSheet1);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setGeometry(2, 2, 385, 26);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolButton1 = ToolAction(ToolBar1, "ToolButton1", Glyph::Add,
                             QStringLiteral("Добавить новый сервер..."));
    ToolButton2 = ToolAction(ToolBar1, "ToolButton2", Glyph::Edit,
                             QStringLiteral("Изменить параметры сервера..."));
    ToolButton3 = ToolAction(ToolBar1, "ToolButton3", Glyph::Remove,
                             QStringLiteral("Удалить сервер..."));
    ToolButton4 = ToolBar1->addSeparator();
    ToolButton4->setObjectName("ToolButton4");
    ToolButton5 = ToolAction(ToolBar1, "ToolButton5", Glyph::Clear,
                             QStringLiteral("Очистить список доступных серверов"));

    LV = new TXPListView(TabSheet1);
    LV->setObjectName("LV");
    LV->setGeometry(4, 30, 379, 142);
    LV->AddColumn(QStringLiteral("№"), 30);
    LV->AddColumn(QStringLiteral("Наименование"), 150);
    // Wide enough for a whole address, the captions and a five-digit port in
    // the installed fonts; the list scrolls sideways.
    LV->AddColumn(QStringLiteral("IP адрес"), 112);
    LV->AddColumn(QStringLiteral("Имя сервера"), 96);
    LV->AddColumn(QStringLiteral("Порт"), 52);
    LV->AddColumn(QString(), 0);  // the update flags, kept out of sight

    Label1 = new QLabel(QStringLiteral("Введите имя и пароль администратора локального\n"
                                       "тестирования (доступ к параметрам программы и просмотру\n"
                                       "результатов зачетного тестирования):"),
                        TabSheet2);
    Label1->setObjectName("Label1");
    Label1->setGeometry(10, 8, 375, 48);
    Label2 = FieldLabel(TabSheet2, "Label2", QStringLiteral("Введите имя администратора:"), 64);
    UserName = CredentialEdit(TabSheet2, "UserName", 64, false);
    Label3 = FieldLabel(TabSheet2, "Label3", QStringLiteral("Пароль:"), 96);
    Password = CredentialEdit(TabSheet2, "Password", 96, true);
    Label4 = FieldLabel(TabSheet2, "Label4", QStringLiteral("Подтверждение пароля:"), 128);
    ConfirmPass = CredentialEdit(TabSheet2, "ConfirmPass", 128, true);
    // The page was laid out for the small dialog font: the captions keep to it
    // so that the long ones fit beside their fields.
    QFont small = font();
    small.setPixelSize(11);
    for (QLabel* l : {Label1, Label2, Label3, Label4})
        l->setFont(small);
    Label2->setBuddy(UserName);
    Label3->setBuddy(Password);
    Label4->setBuddy(ConfirmPass);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(164, 216, 75, 25);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(245, 216, 75, 25);
    Button1 = new QPushButton(QStringLiteral("Помощь"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(326, 216, 75, 25);

    SetDefaultButton(*this, btnOK);

    QWidget* order[] = {PageControl1, LV,  UserName, Password, ConfirmPass,
                        btnOK,        btnCancel, Button1};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    connect(ToolButton1, &QAction::triggered, this, [this] { ToolButton1Click(); });
    connect(ToolButton2, &QAction::triggered, this, [this] { ToolButton2Click(); });
    connect(ToolButton3, &QAction::triggered, this, [this] { ToolButton3Click(); });
    connect(ToolButton5, &QAction::triggered, this, [this] { ToolButton5Click(); });
    connect(LV, &QTreeWidget::itemDoubleClicked, this, [this] { LVDblClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

TEditServerForm* TOptions::Editor() {
    if (!editor_)
        editor_ = EnsureEditServerForm(parentWidget() ? parentWidget() : this);
    editor_->SetProgramFolder(folder_);
    return editor_;
}

void TOptions::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TOptions::FormShow() {
    UserName->clear();
    Password->clear();
    ConfirmPass->clear();
    PageControl1->setCurrentIndex(0);
    rows_.clear();

    const AdminCredentials c = ReadCredentialsForEditing(folder_);
    UserName->setText(FromCp(c.User));
    Password->setText(FromCp(c.Password));
    ConfirmPass->setText(Password->text());

    const std::string list = JoinPath(folder_, kServerListFile);
    const ServerListRead read = ReadServerListFile(list);
    if (!read.Damage.empty())
        qCWarning(lcVeskor) << "server list" << QString::fromStdString(list)
                            << "read up to its damage:" << QString::fromStdString(read.Damage);
    rows_ = NumberedRows(read.Servers);
    FillList(-1);
    btnCancel->setFocus();
}

void TOptions::FillList(int selectRow) {
    LV->clear();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const ServerRow& r = rows_[i];
        auto* item = new QTreeWidgetItem(LV);
        item->setText(0, QString::number(r.Number));
        item->setText(1, FromCp(r.Record.DisplayName));
        item->setText(2, FromCp(r.Record.IpAddress));
        item->setText(3, FromCp(r.Record.HostName));
        item->setText(4, FromCp(r.Record.PortText));
        item->setText(5, FromCp(r.Record.UpdateFlags));
        if (static_cast<int>(i) == selectRow)
            LV->setCurrentItem(item);
    }
}

int TOptions::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = LV->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int row = LV->indexOfTopLevelItem(selected.first());
    return row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

void TOptions::btnOKClick() {
    const std::string user = ToCp(UserName->text());
    const std::string password = ToCp(Password->text());
    if (const auto refused = CheckAdminEntry(user, password, ToCp(ConfirmPass->text()))) {
        ShowPlainMessage(QString::fromStdString(*refused));
        return;
    }
    try {
        SaveSettings(folder_, user, password, RecordsOf(rows_));
    } catch (const SettingsSaveError& e) {
        // Nothing was changed: the dialog stays open with its entries, so the
        // user can try again or cancel knowing that.
        qCWarning(lcVeskor) << "settings not saved:" << e.what();
        TestingMessage(QStringLiteral("Невозможно сохранить параметры: файл \"%1\" не записан. "
                                      "Параметры не изменены.")
                           .arg(QString::fromStdString(e.File())),
                       2);
        return;
    }
    accept();
}

void TOptions::Button1Click() {
    const bool serverPage = PageControl1->currentWidget() == TabSheet1;
    const std::string help = folder_ + "vorlend.chm";
    if (!OpenHelpFile(help, serverPage ? "/html/183ub.htm" : "/html/183ua.htm"))
        qCWarning(lcVeskor) << "no help file" << QString::fromStdString(help);
}

void TOptions::ToolButton1Click() {
    TEditServerForm* editor = Editor();
    editor->PrepareNew();
    if (ExecModal(*editor) != QDialog::Accepted)
        return;
    AppendRow(rows_, MakeServerRecord(editor->Entry()));
    FillList(static_cast<int>(rows_.size()) - 1);
}

void TOptions::ToolButton2Click() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    TEditServerForm* editor = Editor();
    editor->PrepareEdit(rows_[row].Number, rows_[row].Record);
    if (ExecModal(*editor) != QDialog::Accepted)
        return;
    rows_[row].Record = MakeServerRecord(editor->Entry());
    FillList(row);
}

void TOptions::ToolButton3Click() {
    // Without a selected row there is nothing to ask about.
    const int row = SelectedRow();
    if (row < 0)
        return;
    if (ShowMessage(this, QStringLiteral("Тестирование"),
                    QStringLiteral("Удалить выбранный удаленный сервер из списка?"),
                    QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    RemoveRow(rows_, static_cast<size_t>(row));
    FillList(-1);
}

void TOptions::ToolButton5Click() {
    if (ShowMessage(this, QStringLiteral("Тестирование"), QStringLiteral("Удалить все настройки?"),
                    QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    rows_.clear();
    FillList(-1);
}

TOptions* EnsureOptionsForm(QWidget* owner) {
    if (!OptionsForm)
        OptionsForm = new TOptions(owner);
    return OptionsForm;
}
