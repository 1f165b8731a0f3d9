#pragma once
// The toolkit's own texts in Russian: the buttons of message boxes, the file
// dialogs, the context menus of text fields and web pages, the network's error
// texts. They come from the toolkit's translations folder; the few that its
// catalogues lack (the file types of the file dialogs) the program carries.
// The programs are Russian, so dates and numbers the toolkit writes in a
// language's way (the file dialogs' dates) are Russian as well, whatever the
// machine's own language; the stored and shown points and percents are
// written by common/NumFormat and never depend on it.

#include <QLocale>
#include <QStringList>

#include <memory>
#include <vector>

class QTranslator;

// The toolkit's catalogues a program's windows draw on.
inline const QStringList kWidgetCatalogues{QStringLiteral("qtbase")};
inline const QStringList kWebCatalogues{QStringLiteral("qtbase"), QStringLiteral("qtwebengine")};

// True when the application shows the toolkit's texts translated already
// (a caller of the report library that loaded translations of its own).
bool ToolkitTextsTranslated();

// The language the programs write dates and numbers in: Russian.
QLocale RussianLocale();

// Loads the Russian catalogues and makes Russian the default language for as
// long as the application runs, unless its texts are translated already. A
// catalogue that cannot be loaded is logged and the texts it holds stay
// English.
void LoadToolkitTranslations(const QStringList& catalogues = kWidgetCatalogues);

// The same for the life of this object: what it loaded and set it takes out
// again, so that a caller's application is left as it was.
class ScopedToolkitTranslations {
public:
    explicit ScopedToolkitTranslations(const QStringList& catalogues = kWidgetCatalogues);
    ~ScopedToolkitTranslations();
    ScopedToolkitTranslations(const ScopedToolkitTranslations&) = delete;
    ScopedToolkitTranslations& operator=(const ScopedToolkitTranslations&) = delete;

private:
    std::vector<std::unique_ptr<QTranslator>> loaded_;
    std::unique_ptr<QLocale> previousLocale_;  // none when the default was kept
};
