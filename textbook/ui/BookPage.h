#pragma once
// The page pane's web page. Links of the viewer's three command schemes never
// navigate: they reach the window's dispatcher with their raw text, as the
// page holds it. (The URL class would read "rbook://1" as a host and turn it
// into "0.0.0.1", and it refuses Cyrillic names there, so a script in every
// page hands the raw href over, wrapped as "<scheme>:<escaped raw text>".)

#include <QWebEnginePage>

#include <functional>
#include <string>

// Registers "quorvel", "rbook" and "rrest" with the web engine; must run
// before the application object is created.
void RegisterBookSchemes();

class TBookPage : public QWebEnginePage {
    Q_OBJECT

public:
    // Receives the raw URL text in code page 1251; returns true when it was a
    // command (the navigation is then cancelled).
    using Dispatcher = std::function<bool(const std::string& rawUrlCp1251)>;

    TBookPage(QWebEngineProfile* profile, QObject* parent = nullptr);
    void SetDispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
    void SetNoCopy(bool on);

    // The raw link text of a navigation to one of the command schemes
    // (code page 1251), or "" when url is no command.
    static std::string RawCommandText(const QUrl& url);

signals:
    // A command link went to the dispatcher (for those who wait on it).
    void commandDispatched(const QString& rawUtf8);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    Dispatcher dispatcher_;
};
