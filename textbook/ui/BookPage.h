#pragma once
// The page pane's web page. Links of the viewer's three command schemes never
// navigate: they reach the window's dispatcher with their raw text, as the
// page holds it. (The URL class would read "rbook://1" as a host and turn it
// into "0.0.0.1", and it refuses Cyrillic names there, so a script in every
// page hands the raw href over, wrapped as "<scheme>:<escaped raw text>".)

#include "textbook/core/BookTree.h"

#include <QWebEnginePage>

#include <functional>
#include <string>

// Registers "quorvel", "rbook" and "rrest" with the web engine; must run
// before the application object is created.
void RegisterBookSchemes();

// The language of the package: the web engine's own texts, its locale and the
// language its pages are asked in.
constexpr const char* kEngineLanguage = "ru";
// Starts the web engine in that language unless the engine's flags name one;
// must run before the engine starts (before the application object).
void SetEngineLanguage();

// All the viewer does before its application object exists: the engine's
// sandbox left out when running as root (it cannot run so), the run's private
// folder made, and named to the programs started later, before the engine
// starts its threads, the engine's start-up information lines silenced (a
// QT_LOGGING_RULES setting still turns them on), the command schemes
// registered, the engine's language set and GL contexts shared.
void PrepareViewerStart();

class TBookPage : public QWebEnginePage {
    Q_OBJECT

public:
    // Receives the raw URL text in code page 1251 and how its name came;
    // returns true when it was a command (the navigation is then cancelled).
    using Dispatcher = std::function<bool(const std::string& rawUrlCp1251, LinkName given)>;

    TBookPage(QWebEngineProfile* profile, QObject* parent = nullptr);
    void SetDispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
    void SetNoCopy(bool on);

    // The link text of a navigation to one of the command schemes (code page
    // 1251; "" when url is no command), and whether its name came as written
    // or lower-cased by the engine.
    struct CommandText {
        std::string Raw;
        LinkName Given = LinkName::AsWritten;
    };
    static CommandText CommandOf(const QUrl& url);
    static std::string RawCommandText(const QUrl& url) { return CommandOf(url).Raw; }
    // The "mailto:" address of a navigation to a mail link (also as the
    // page's script wraps it), or "" when url is none.
    static QString MailAddressText(const QUrl& url);

signals:
    // A command link went to the dispatcher (for those who wait on it).
    void commandDispatched(const QString& rawUtf8);
    // A mail link was followed: the address is for the desktop to open.
    void addressRequested(const QString& address);
    // The page goes back or forward in its history to url (whoever asked:
    // the window, the page's own script, the mouse's back button).
    void historyStep(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    Dispatcher dispatcher_;
};
