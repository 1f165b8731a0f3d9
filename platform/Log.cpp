#include "platform/Log.h"

#include "common/Log.h"

#include <QString>

Q_LOGGING_CATEGORY(lcVeskor, "quorvel.veskor")
Q_LOGGING_CATEGORY(lcBook, "quorvel.book")
Q_LOGGING_CATEGORY(lcLumbra, "quorvel.lumbra")

namespace {

const QLoggingCategory& (*g_category)() = nullptr;

void CategorySink(LogLevel level, std::string_view where, std::string_view message) {
    const QLoggingCategory& cat = g_category ? g_category() : lcVeskor();
    // The cores keep code-page-1251 bytes; a name in a line may show as replacement
    // characters, which is enough for a diagnostic.
    const QString text = QString::fromUtf8(where.data(), qsizetype(where.size())) +
                         QStringLiteral(": ") +
                         QString::fromUtf8(message.data(), qsizetype(message.size()));
    switch (level) {
    case LogLevel::Debug: qCDebug(cat).noquote() << text; break;
    case LogLevel::Info: qCInfo(cat).noquote() << text; break;
    case LogLevel::Warning: qCWarning(cat).noquote() << text; break;
    case LogLevel::Critical: qCCritical(cat).noquote() << text; break;
    }
}

}  // namespace

void RouteCoreLog(const QLoggingCategory& (*category)()) {
    g_category = category;
    SetLogSink(&CategorySink);
}
