#include "testing/ui/EditServer.h"

#include "common/ui/Themed.h"
#include "platform/DialogRules.h"
#include "platform/Help.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "testing/ui/CpText.h"
#include "testing/ui/Failures.h"
#include "testing/ui/HttpClient.h"
#include "testing/ui/Loading.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>

QPointer<TEditServerForm> EditServerForm;

// ---------------------------------------------------------------- TDigitEdit

void TDigitEdit::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QLineEdit::keyPressEvent(e);
        return;
    case Qt::Key_Backspace:
        e->accept();  // dropped like any other character that is no digit
        return;
    default:
        break;
    }
    const QString text = e->text();
    if (text.isEmpty()) {
        QLineEdit::keyPressEvent(e);  // moves, selection
        return;
    }
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'))
        QLineEdit::keyPressEvent(e);
    else
        e->accept();
}

// ---------------------------------------------------------------- TUpDown

TUpDown::TUpDown(QLineEdit* associate, int min, int max, QWidget* parent)
    : QWidget(parent), associate_(associate), min_(min), max_(max) {
    UpButton = new QToolButton(this);
    UpButton->setObjectName("UpButton");
    UpButton->setArrowType(Qt::UpArrow);
    UpButton->setAutoRepeat(true);
    UpButton->setFocusPolicy(Qt::NoFocus);
    DownButton = new QToolButton(this);
    DownButton->setObjectName("DownButton");
    DownButton->setArrowType(Qt::DownArrow);
    DownButton->setAutoRepeat(true);
    DownButton->setFocusPolicy(Qt::NoFocus);
    connect(UpButton, &QToolButton::clicked, this, [this] { Step(1); });
    connect(DownButton, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::SetPosition(int position) { associate_->setText(QString::number(position)); }

void TUpDown::Step(int delta) {
    const std::optional<int> now = ParseSettingInt(ToCp(associate_->text()));
    const long long next = static_cast<long long>(now.value_or(min_)) + delta;
    associate_->setText(QString::number(std::clamp<long long>(next, min_, max_)));
}

// ---------------------------------------------------------------- TEditServerForm

namespace {

TDigitEdit* PartEdit(QWidget* parent, const char* name, int x, int maxLength) {
    auto* e = new TDigitEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, 23, 40, 21);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QLabel* DotLabel(QWidget* parent, const char* name, int x) {
    auto* l = new QLabel(QStringLiteral("."), parent);
    l->setObjectName(name);
    l->setGeometry(x, 26, 8, 16);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

TEditServerForm::TEditServerForm(QWidget* owner) : QDialog(owner) {
    setObjectName("EditServerForm");
    setWindowTitle(QStringLiteral("Сервер удаленных тестов"));
    // A dialog border without the system buttons (the window manager is asked
    // as every fixed dialog is shown: the toolkit leaves the buttons to it).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Wide enough for the longer of the update choices in the installed fonts.
    setFixedSize(475, 362);

    Label1 = new QLabel(QStringLiteral("Наименование сервера:"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(12, 10, 300, 16);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(12, 28, 451, 21);

    GroupBox1 = new TXPGroupBox(QStringLiteral("Адрес сервера удаленных тестов"), this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(12, 58, 451, 150);
    RadioButton1 = new QRadioButton(QStringLiteral("IP адрес:"), GroupBox1);
    RadioButton1->setObjectName("RadioButton1");
    RadioButton1->setGeometry(12, 24, 90, 20);
    // IP1 has no limit of its own; the others take three digits.
    IP1 = PartEdit(GroupBox1, "IP1", 104, 0);
    Dot1 = DotLabel(GroupBox1, "Dot1", 145);
    IP2 = PartEdit(GroupBox1, "IP2", 154, 3);
    Dot2 = DotLabel(GroupBox1, "Dot2", 195);
    IP3 = PartEdit(GroupBox1, "IP3", 204, 3);
    Dot3 = DotLabel(GroupBox1, "Dot3", 245);
    IP4 = PartEdit(GroupBox1, "IP4", 254, 3);
    RadioButton2 = new QRadioButton(QStringLiteral("Имя :"), GroupBox1);
    RadioButton2->setObjectName("RadioButton2");
    RadioButton2->setGeometry(12, 56, 90, 20);
    ServerName = new QLineEdit(GroupBox1);
    ServerName->setObjectName("ServerName");
    ServerName->setGeometry(104, 55, 335, 21);
    Label3 = new QLabel(QStringLiteral("Имя должно быть в формате домена или именем компьютера."),
                        GroupBox1);
    Label3->setObjectName("Label3");
    Label3->setGeometry(104, 79, 335, 30);
    Label3->setWordWrap(true);
    Label4 = new QLabel(QStringLiteral("Порт:"), GroupBox1);
    Label4->setObjectName("Label4");
    Label4->setGeometry(30, 118, 60, 16);
    MainPort1 = new TDigitEdit(GroupBox1);
    MainPort1->setObjectName("MainPort1");
    MainPort1->setGeometry(104, 115, 60, 21);
    UpDown1 = new TUpDown(MainPort1, 100, 32767, GroupBox1);
    UpDown1->setObjectName("UpDown1");
    UpDown1->setGeometry(164, 115, 16, 21);
    UpDown1->UpButton->setGeometry(0, 0, 16, 11);
    UpDown1->DownButton->setGeometry(0, 10, 16, 11);

    GroupBox2 = new TXPGroupBox(QStringLiteral("Дополнительные параметры"), this);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(12, 216, 451, 66);
    UpdateBox = new TXPCheckBox(
        QStringLiteral("Автоматическое обновление модуля через указанный сервер"), GroupBox2);
    UpdateBox->setObjectName("UpdateBox");
    UpdateBox->setGeometry(12, 20, 430, 18);
    InfoBox = new TXPCheckBox(QStringLiteral("Автоматическое обновление меню \"Информация\""),
                              GroupBox2);
    InfoBox->setObjectName("InfoBox");
    InfoBox->setGeometry(12, 42, 430, 18);

    Button4 = new QPushButton(QStringLiteral("Обновить модуль"), this);
    Button4->setObjectName("Button4");
    Button4->setGeometry(12, 290, 140, 25);
    Button5 = new QPushButton(QStringLiteral("Обновить информацию"), this);
    Button5->setObjectName("Button5");
    Button5->setGeometry(158, 290, 160, 25);
    Button1 = new QPushButton(QStringLiteral("ОК"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(226, 326, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(307, 326, 75, 25);
    Button3 = new QPushButton(QStringLiteral("Помощь"), this);
    Button3->setObjectName("Button3");
    Button3->setGeometry(388, 326, 75, 25);
    SetDefaultButton(*this, Button1);

    QWidget* order[] = {Edit1,     RadioButton1, IP1,     IP2,     IP3,     IP4,
                        RadioButton2, ServerName, MainPort1, UpdateBox, InfoBox, Button4,
                        Button5,   Button1,      Button2, Button3};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // A filled part hands the typing on to the next one.
    const std::pair<QLineEdit*, QLineEdit*> next[] = {{IP1, IP2}, {IP2, IP3}, {IP3, IP4}};
    for (const auto& link : next) {
        // A plain pointer for the lambda: clang 14 cannot capture a structured
        // binding (CI builds the tree with clang as well).
        QLineEdit* const to = link.second;
        connect(link.first, &QLineEdit::textEdited, this, [to](const QString& text) {
            if (text.size() >= 3)
                to->setFocus();
        });
    }
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton1Click();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton2Click();
    });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
}

void TEditServerForm::PrepareNew() {
    RadioButton1->setChecked(true);
    setWindowTitle(QStringLiteral("Новый сервер удаленного тестирования"));
    Edit1->clear();
    IpPart1.clear();
    IpPart2.clear();
    IpPart3.clear();
    IpPart4.clear();
    ServerName->clear();
    UpDown1->SetPosition(500);
    UpdateBox->setChecked(false);
    InfoBox->setChecked(false);
    ServerName->setEnabled(false);
    Button4->setEnabled(false);
    Button5->setEnabled(false);
}

void TEditServerForm::PrepareEdit(int number, const ServerRecord& record) {
    const ServerEditorFields f = EditorFieldsOf(record);
    setWindowTitle(QStringLiteral("Изменить данные сервера №") + QString::number(number));
    Edit1->setText(FromCp(f.Name));
    IpPart1 = FromCp(f.Parts[0]);
    IpPart2 = FromCp(f.Parts[1]);
    IpPart3 = FromCp(f.Parts[2]);
    IpPart4 = FromCp(f.Parts[3]);
    ServerName->setText(FromCp(f.HostName));
    if (f.Port) {
        UpDown1->SetPosition(*f.Port);
    } else {
        // The stored port is no number: the editor opens with the port empty
        // for the user to give one, instead of refusing to open.
        qCWarning(lcVeskor) << "server" << number << "has a port that is no number:"
                            << FromCp(record.PortText);
        MainPort1->clear();
    }
    UpdateBox->setChecked(f.Updates.Module);
    InfoBox->setChecked(f.Updates.Info);
    Button4->setEnabled(true);
    Button5->setEnabled(true);
}

ServerEntry TEditServerForm::Entry() const {
    ServerEntry e;
    e.Name = ToCp(Edit1->text());
    e.Parts = {ToCp(IP1->text()), ToCp(IP2->text()), ToCp(IP3->text()), ToCp(IP4->text())};
    e.HostName = ToCp(ServerName->text());
    e.Port = ToCp(MainPort1->text());
    e.Updates = {UpdateBox->isChecked(), InfoBox->isChecked()};
    return e;
}

void TEditServerForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TEditServerForm::FormShow() {
    IP1->setText(IpPart1);
    IP2->setText(IpPart2);
    IP3->setText(IpPart3);
    IP4->setText(IpPart4);
    Edit1->setFocus();
    if (!TrimSetting(ToCp(ServerName->text())).empty()) {
        RadioButton2->setChecked(true);
        RadioButton2Click();
    } else {
        RadioButton1->setChecked(true);
        RadioButton1Click();
    }
}

void TEditServerForm::RadioButton1Click() { ServerName->clear(); }

void TEditServerForm::RadioButton2Click() {
    IP1->clear();
    IP2->clear();
    IP3->clear();
    IP4->clear();
    ServerName->setEnabled(true);
}

void TEditServerForm::Button1Click() {
    const ServerEntryFault fault = CheckServerEntry(Entry());
    if (fault != ServerEntryFault::None) {
        ShowPlainMessage(QString::fromStdString(ServerEntryMessage(fault)));
        return;
    }
    accept();
}

void TEditServerForm::Button3Click() {
    if (!OpenHelpFile(folder_ + "vorlend.chm", "/html/par_rem2.htm"))
        qCWarning(lcVeskor) << "no help file" << QString::fromStdString(folder_ + "vorlend.chm");
}

std::string TEditServerForm::BaseUrl() const {
    const ServerEntry e = Entry();
    return ServerBaseUrl(RadioButton1->isChecked(), e.Parts, e.HostName, e.Port);
}

void TEditServerForm::RunUpdate(const QString& caption,
                                const std::function<void(const std::string&)>& update) {
    EnsureLoadingForm(parentWidget())->ShowProgress(caption);
    const std::string url = BaseUrl();
    try {
        if (update)
            update(url);
        else
            qCWarning(lcVeskor) << "no update command for" << caption;
    } catch (const std::exception& e) {
        CloseLoadingForm();
        ReportFailure(caption + QStringLiteral(" through ") + AddressForLog(FromCp(url)),
                      TestingFailure(e).Within(QStringLiteral("Обновление не выполнено.")));
    }
    CloseLoadingForm();
}

void TEditServerForm::Button4Click() {
    RunUpdate(QStringLiteral("Обновление модуля..."), ModuleUpdate);
}

void TEditServerForm::Button5Click() {
    RunUpdate(QStringLiteral("Обновление информации..."), InfoUpdate);
}

TEditServerForm* EnsureEditServerForm(QWidget* owner) {
    if (!EditServerForm)
        EditServerForm = new TEditServerForm(owner);
    return EditServerForm;
}
