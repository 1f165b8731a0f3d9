#include "platform/Failure.h"

#include "common/ByteCursor.h"
#include "common/ResBundle.h"
#include "common/Rtf.h"
#include "common/Tbzip2.h"
#include "common/comtypes.h"
#include "platform/Registry.h"

#include <new>
#include <stdexcept>
#include <string_view>

Failure Failure::Within(const QString& lead) const {
    Failure f = *this;
    if (!shown.isEmpty())
        f.shown = lead + QLatin1Char(' ') + shown;
    return f;
}

Failure PlatformFailure(const std::exception& e) {
    Failure f;
    f.technical = QString::fromUtf8(e.what());
    if (dynamic_cast<const ByteFormatError*>(&e))
        f.shown = QStringLiteral("Данные повреждены или имеют неверный формат.");
    else if (dynamic_cast<const Bzip2Error*>(&e))
        f.shown = std::string_view(e.what()).starts_with("libbz2")
                      ? QStringLiteral("Невозможно загрузить библиотеку libbz2.dll")
                      : QStringLiteral("Сжатые данные повреждены или неполны.");
    else if (dynamic_cast<const RtfError*>(&e))
        f.shown = QStringLiteral("Текст повреждён или имеет неверный формат.");
    else if (dynamic_cast<const StreamError*>(&e))
        f.shown = QStringLiteral("Ошибка чтения или записи файла.");
    else if (dynamic_cast<const ResourceError*>(&e))
        f.shown = QStringLiteral("Ошибка чтения или записи ресурсов программы.");
    else if (dynamic_cast<const RegistryError*>(&e))
        f.shown = QStringLiteral("Ошибка чтения или записи параметров в реестре.");
    else if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        f.shown = QStringLiteral("Недостаточно памяти.");
    else
        f.shown = QStringLiteral("Общая ошибка программы. Обратитесь к разработчику.");
    return f;
}

void LogFailure(const QLoggingCategory& category, const QString& context, const Failure& f) {
    if (category.isWarningEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning().noquote()
            << context + QStringLiteral(": ") + f.technical;
}
