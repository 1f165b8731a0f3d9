#include "platform/Translations.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <map>
#include <string_view>
#include <utility>

namespace {

// Texts the toolkit's own Russian catalogues lack: their file dialogs name a
// file's type through a class of the toolkit's 6th version that the
// catalogues of the 5th, which Debian ships, know under another name.
class MissingToolkitTexts : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        static const std::map<std::pair<std::string_view, std::string_view>, const char*>
            kTexts = {{{"QAbstractFileIconProvider", "Folder"}, "Папка"},
                      {{"QAbstractFileIconProvider", "Drive"}, "Диск"},
                      {{"QAbstractFileIconProvider", "File"}, "Файл"},
                      {{"QAbstractFileIconProvider", "Alias"}, "Псевдоним"},
                      {{"QAbstractFileIconProvider", "Shortcut"}, "Ярлык"},
                      {{"QAbstractFileIconProvider", "Unknown"}, "Неизвестный"}};
        (void)disambiguation;
        (void)n;
        if (!context || !source)
            return {};
        const auto it = kTexts.find({context, source});
        return it == kTexts.end() ? QString() : QString::fromUtf8(it->second);
    }
    bool isEmpty() const override { return false; }
};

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
    // Searched before the toolkit's: it answers only what they lack.
    auto own = std::make_unique<MissingToolkitTexts>();
    QCoreApplication::installTranslator(own.get());
    out.push_back(std::move(own));
    return out;
}

}  // namespace

bool ToolkitTextsTranslated() {
    // A text of every button box: the catalogue that has it has the others.
    const char* const probe = "Cancel";
    return QCoreApplication::translate("QPlatformTheme", probe) != QLatin1String(probe);
}

QLocale RussianLocale() { return QLocale(QLocale::Russian, QLocale::Russia); }

void LoadToolkitTranslations(const QStringList& catalogues) {
    std::vector<std::unique_ptr<QTranslator>> loaded = InstallCatalogues(catalogues);
    if (loaded.empty())
        return;
    QLocale::setDefault(RussianLocale());
    for (auto& t : loaded)
        t.release()->setParent(QCoreApplication::instance());
}

ScopedToolkitTranslations::ScopedToolkitTranslations(const QStringList& catalogues)
    : loaded_(InstallCatalogues(catalogues)) {
    if (loaded_.empty())
        return;
    previousLocale_ = std::make_unique<QLocale>();
    QLocale::setDefault(RussianLocale());
}

// A translator takes itself out of the application when it goes.
ScopedToolkitTranslations::~ScopedToolkitTranslations() {
    if (previousLocale_)
        QLocale::setDefault(*previousLocale_);
}
