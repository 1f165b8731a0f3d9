/*
 * Turns failures into a Failure that pairs a technical text with an optional message for the user,
 * and reports it. TestingFailure starts from PlatformFailure and replaces the message for the
 * program's own exception types. DownloadFailure maps each fault of a download result to a
 * message. ReportFailure logs the pair and shows a message only when the shown text is not empty.
 */
#include "testing/ui/Failures.h"

#include "platform/Log.h"
#include "platform/Messages.h"
#include "testing/core/LocalDesktop.h"
#include "testing/core/RemoteTree.h"
#include "testing/core/TestStream.h"

namespace {

// The host of an address for the user ("127.0.0.1:8080").
QString HostOf(const QString& url) {
    const QUrl u(url);
    return u.port() >= 0 ? u.host() + QLatin1Char(':') + QString::number(u.port()) : u.host();
}

// A ceiling as a person reads it: "512 МБ", "64 КБ", "92 байт".
QString SizeText(qint64 bytes) {
    // A larger unit is used only when the count divides evenly. So 536870912 gives "512 МБ" and
    // 65536 gives "64 КБ", while 1536 divides by neither and gives "1536 байт".
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return QString::number(bytes >> 20) + QStringLiteral(" МБ");
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QString::number(bytes >> 10) + QStringLiteral(" КБ");
    return QString::number(bytes) + QStringLiteral(" байт");
}

}  // namespace

Failure TestingFailure(const std::exception& e) {
    Failure f = PlatformFailure(e);
    // The first matching type decides the message. Any other exception keeps whatever
    // PlatformFailure set.
    if (const auto* t = dynamic_cast<const TestStreamError*>(&e)) {
        switch (t->Fault()) {
        case TestStreamFault::UnsupportedVersion:
            f.shown = QStringLiteral("Версия теста не поддерживается программой тестирования.");
            break;
        case TestStreamFault::Truncated:
        case TestStreamFault::Damaged:
            f.shown = QStringLiteral("Тест повреждён или имеет неверный формат.");
            break;
        case TestStreamFault::Decompression:
            f.shown = QStringLiteral("Сжатые данные теста повреждены или неполны.");
            break;
        case TestStreamFault::TooLarge:
            f.shown = QStringLiteral("Тест слишком велик: для него недостаточно памяти.");
            break;
        }
    } else if (const auto* s = dynamic_cast<const ShownError*>(&e)) {
        f.shown = s->Shown();
    } else if (dynamic_cast<const RemoteTreeError*>(&e)) {
        f.shown = QStringLiteral("Уровни или записи узлов дерева заданы неверно.");
    } else if (const auto* l = dynamic_cast<const LocalTestError*>(&e)) {
        f.shown = l->GetKind() == LocalTestError::Kind::OldVersion
                      ? QStringLiteral("Невозможно открыть тест (версия теста не "
                                       "поддерживается данной версией программы).")
                      : QStringLiteral("Невозможно открыть тест (ошибка ввода-вывода).");
    }
    return f;
}

Failure DownloadFailure(const THttpCli::Result& r) {
    using Fault = THttpCli::Fault;
    Failure f;
    // The technical text is the client's error text, or the address when that is empty.
    f.technical = r.errorText.isEmpty() ? r.url : r.errorText;
    switch (r.fault) {
    // No fault, like a cancelled download, leaves shown empty, so ReportFailure only logs it.
    case Fault::None:
        break;
    case Fault::HttpStatus:
        f.shown = QStringLiteral("Ошибка передачи данных : %1 %2").arg(r.status).arg(r.reason);
        break;
    case Fault::Cancelled:
        f.technical = QStringLiteral("cancelled: ") + r.url;
        break;
    case Fault::Stalled:
        f.shown = QStringLiteral("Сервер не отвечает: передача данных остановилась. "
                                 "Загрузка прервана.");
        break;
    case Fault::TooLarge:
        f.shown = QStringLiteral("Ответ сервера больше допустимого размера (%1). "
                                 "Загрузка прервана.")
                      .arg(SizeText(r.limit));
        break;
    case Fault::TooManyRedirects:
        f.shown = QStringLiteral("Слишком много перенаправлений.");
        break;
    case Fault::BadAddress:
        f.shown = QStringLiteral("Неверный адрес сервера: ") + r.url;
        break;
    case Fault::HostNotFound:
        f.shown = QStringLiteral("Сервер %1 не найден.").arg(HostOf(r.url));
        break;
    case Fault::Refused:
        f.shown = QStringLiteral("Не удалось подключиться к серверу %1: соединение отвергнуто.")
                      .arg(HostOf(r.url));
        break;
    case Fault::Closed:
        f.shown = QStringLiteral("Сервер прервал соединение до окончания передачи данных.");
        break;
    case Fault::Short:
        f.shown = QStringLiteral("Сервер передал меньше данных, чем объявил: %1 байт из %2. "
                                 "Загрузка прервана.")
                      .arg(r.received)
                      .arg(r.announced);
        break;
    case Fault::BadAnswer:
        f.shown = QStringLiteral("Ответ сервера не удалось прочитать.");
        break;
    case Fault::Network:
        f.shown = QStringLiteral("Ошибка соединения с сервером %1.").arg(HostOf(r.url));
        break;
    case Fault::Sink:
        f.shown = QStringLiteral("Невозможно записать полученные данные.");
        break;
    case Fault::Busy:
        f.shown = QStringLiteral("Предыдущая загрузка ещё не завершена.");
        break;
    }
    return f;
}

// This is empty for None and Cancelled.
QString DownloadFailureText(const THttpCli::Result& r) { return DownloadFailure(r).shown; }

void ReportFailure(const QString& context, const Failure& f) {
    LogFailure(lcVeskor(), context, f);
    // Every failure is logged, but only one with a shown text reaches the user.
    if (!f.shown.isEmpty())
        TestingMessage(f.shown, 2);
}
