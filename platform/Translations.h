#pragma once
// The toolkit's own texts in Russian: the buttons of message boxes, the file
// dialogs, the context menus of text fields and web pages, the network's error
// texts. They come from the toolkit's translations folder.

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

// Loads the Russian catalogues for as long as the application runs, unless its
// texts are translated already. A catalogue that cannot be loaded is logged
// and the texts it holds stay English.
void LoadToolkitTranslations(const QStringList& catalogues = kWidgetCatalogues);

// The same for the life of this object: what it loaded it takes out again, so
// that a caller's application is left as it was.
class ScopedToolkitTranslations {
public:
    explicit ScopedToolkitTranslations(const QStringList& catalogues = kWidgetCatalogues);
    ~ScopedToolkitTranslations();
    ScopedToolkitTranslations(const ScopedToolkitTranslations&) = delete;
    ScopedToolkitTranslations& operator=(const ScopedToolkitTranslations&) = delete;

private:
    std::vector<std::unique_ptr<QTranslator>> loaded_;
};
