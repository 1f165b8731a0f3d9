#include "platform/Messages.h"

#include <QApplication>
#include <QDialog>
#include <QStringDecoder>

namespace {

MessageResponder& Responder() {
    static MessageResponder r;
    return r;
}

ModalResponder& Modal() {
    static ModalResponder r;
    return r;
}

int& ModalDepth() {
    static int depth = 0;
    return depth;
}

// Counts a modal loop, real or scripted, for as long as it runs.
class ModalLoopScope {
public:
    ModalLoopScope() { ++ModalDepth(); }
    ~ModalLoopScope() { --ModalDepth(); }
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;
};

const char* const kErrorTexts[] = {
    "Невозможно создать файл.",
    "Невозможно прочитать файл или неверный формат файла.",
    "Проверьте настройки сети у вашего компьютера или обратитесь к преподавателю.",
    "Подключение к серверу OTRK.",
    "Подключение к серверу OTRK.",
    "Доступ к настройкам программы запрещен.",
    "Для доступа к тестированию обратитесь за помощью к преподавателю.",
    "Общая ошибка программы. Обратитесь к разработчику.",
};

}  // namespace

MessageResponder SetMessageResponder(MessageResponder responder) {
    MessageResponder old = std::move(Responder());
    Responder() = std::move(responder);
    return old;
}

ModalResponder SetModalResponder(ModalResponder responder) {
    ModalResponder old = std::move(Modal());
    Modal() = std::move(responder);
    return old;
}

bool ModalLoopRunning() { return ModalDepth() > 0; }

QMessageBox::StandardButton ShowMessage(const MessageRequest& request) {
    const ModalLoopScope loop;
    if (Responder())
        return Responder()(request);
    QMessageBox box(request.icon, request.caption, request.text, request.buttons,
                    request.parent);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& caption,
                                        const QString& text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) {
    MessageRequest r;
    r.parent = parent;
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return ShowMessage(r);
}

int ExecModal(QDialog& dialog) {
    const ModalLoopScope loop;
    if (Modal())
        return Modal()(dialog);
    return dialog.exec();
}

QString FromCp1251(const std::string& bytes) {
    QStringDecoder decode("windows-1251");
    if (!decode.isValid())
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

void ShowPlainMessage(const QString& text) {
    ShowMessage(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(), text);
}

void ShowPlainMessage(const std::string& cp1251Text) { ShowPlainMessage(FromCp1251(cp1251Text)); }

void TestingMessage(const QString& text, int kind) {
    QMessageBox::Icon icon;
    switch (kind) {
    case 0: icon = QMessageBox::Information; break;
    case 1: icon = QMessageBox::Warning; break;
    case 2: icon = QMessageBox::Critical; break;
    default: return;
    }
    ShowMessage(QApplication::activeWindow(), QString::fromUtf8("Тестирование"), text, icon);
}

void TestingMessage(const std::string& cp1251Text, int kind) {
    TestingMessage(FromCp1251(cp1251Text), kind);
}

QString ErrorMessageText(int code) {
    if (code < 0 || code > 7)
        return {};
    return QString::fromUtf8("Ошибка 0") + QString::number(code + 1) + QStringLiteral(": ") +
           QString::fromUtf8(kErrorTexts[code]);
}

void ShowErrorMessage(int code) {
    const QString text = ErrorMessageText(code);
    if (text.isEmpty())
        return;
    // The class library's error dialog takes the name of its type as caption.
    ShowMessage(QApplication::activeWindow(), QString::fromUtf8("Ошибка"), text,
                QMessageBox::Critical);
}

MessageScript::MessageScript() {
    previous_ = SetMessageResponder([this](const MessageRequest& r) {
        shown_.push_back(r);
        if (!answers_.empty()) {
            const auto b = answers_.front();
            answers_.erase(answers_.begin());
            return b;
        }
        if (r.defaultButton != QMessageBox::NoButton)
            return r.defaultButton;
        for (unsigned bit = 1; bit != 0; bit <<= 1)
            if (r.buttons.testFlag(QMessageBox::StandardButton(bit)))
                return QMessageBox::StandardButton(bit);
        return QMessageBox::NoButton;
    });
    previousModal_ = SetModalResponder([this](QDialog& d) {
        ++dialogsRun_;
        if (dialogs_.empty())
            return int(QDialog::Rejected);
        auto fn = std::move(dialogs_.front());
        dialogs_.erase(dialogs_.begin());
        return fn(d);
    });
}

MessageScript::~MessageScript() {
    SetMessageResponder(std::move(previous_));
    SetModalResponder(std::move(previousModal_));
}
