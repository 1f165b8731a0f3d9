#include "platform/Translations.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Installed into the application; none when it translates the texts already
// or there is no application.
std::vector<std::unique_ptr<QTranslator>> InstallCatalogues(const QStringList& catalogues) {
    std::vector<std::unique_ptr<QTranslator>> out;
    if (!QCoreApplication::instance() || ToolkitTextsTranslated())
        return out;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& name : catalogues) {
        auto t = std::make_unique<QTranslator>();
        if (!t->load(QLocale(QLocale::Russian, QLocale::Russia), name, QStringLiteral("_"),
                     folder)) {
            LogWarning("LoadToolkitTranslations",
                       (QStringLiteral("no Russian catalogue \"") + name +
                        QStringLiteral("\" in ") + folder +
                        QStringLiteral("; its texts stay English"))
                           .toStdString());
            continue;
        }
        QCoreApplication::installTranslator(t.get());
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace

bool ToolkitTextsTranslated() {
    // A text of every button box: the catalogue that has it has the others.
    const char* const probe = "Cancel";
    return QCoreApplication::translate("QPlatformTheme", probe) != QLatin1String(probe);
}

void LoadToolkitTranslations(const QStringList& catalogues) {
    for (auto& t : InstallCatalogues(catalogues))
        t.release()->setParent(QCoreApplication::instance());
}

ScopedToolkitTranslations::ScopedToolkitTranslations(const QStringList& catalogues)
    : loaded_(InstallCatalogues(catalogues)) {}

// A translator takes itself out of the application when it goes.
ScopedToolkitTranslations::~ScopedToolkitTranslations() = default;
