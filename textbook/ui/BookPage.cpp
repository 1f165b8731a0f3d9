#include "textbook/ui/BookPage.h"

#include "common/Cp1251.h"
#include "platform/Log.h"
#include "platform/TempFiles.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <unistd.h>

namespace {

const char* const kSchemes[] = {"quorvel", "rbook", "rrest"};

// Runs in every page before its own scripts: a click on a link whose raw href
// starts with a command scheme is turned into a navigation that keeps that raw
// text intact. A mail link goes the same way: opened in a new window (the
// About page's one has target "_blank") the engine would drop it, as the pane
// opens no windows.
const char* const kLinkScript = R"JS(
(function () {
  var names = ['quorvel', 'rbook', 'rrest'];
  document.addEventListener('click', function (e) {
    var a = e.target;
    while (a && !(a.nodeType === 1 && a.hasAttribute('href'))) a = a.parentNode;
    if (!a) return;
    var raw = a.getAttribute('href');
    if (/^\s*mailto:/i.test(raw)) {
      e.preventDefault();
      e.stopPropagation();
      window.location.href = 'quorvel:' + encodeURIComponent(raw.replace(/^\s+/, ''));
      return;
    }
    for (var i = 0; i < names.length; i++) {
      if (raw.indexOf(names[i]) === 0) {
        e.preventDefault();
        e.stopPropagation();
        window.location.href = names[i] + ':' + encodeURIComponent(raw);
        return;
      }
    }
  }, true);
  // A page's own script may send the page to a command link (location.href,
  // location.assign). The engine would read the name there as a host name,
  // lower-case it and refuse a blank in it, so the navigation is sent on in
  // the wrapped form, the name as written. The engine's text of the address
  // escapes the name's non-ASCII characters as UTF-8; those are turned back,
  // the escapes the page wrote itself stay.
  if (window.navigation) {
    window.navigation.addEventListener('navigate', function (e) {
      var url = e.destination.url;
      for (var i = 0; i < names.length; i++) {
        if (url.indexOf(names[i] + '://') === 0 && e.cancelable) {
          e.preventDefault();
          var raw = url.replace(/(%[89A-Fa-f][0-9A-Fa-f])+/g, function (m) {
            try { return decodeURIComponent(m); } catch (x) { return m; }
          });
          window.location.href = names[i] + ':' + encodeURIComponent(raw);
          return;
        }
      }
    });
  }
})();
)JS";

const char* const kNoCopyScript = R"JS(
document.addEventListener('contextmenu', function (e) { e.preventDefault(); }, true);
document.addEventListener('mousedown', function (e) { if (e.button === 2) e.preventDefault(); }, true);
)JS";

// The engine hands a navigation to the page's navigation hook only for a
// scheme that has a handler; the hook turns every command down, so a request
// that reaches the handler is refused.
class CommandSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

bool IsCommandScheme(const QString& scheme) {
    for (const char* s : kSchemes)
        if (scheme.startsWith(QLatin1String(s)))
            return true;
    return false;
}

// The raw href of a link the page's script wrapped ("<scheme>:" + the href
// escaped whole); empty for any other URL.
QByteArray WrappedRawText(const QUrl& url) {
    const QByteArray encoded = url.toEncoded();
    const int colon = encoded.indexOf(':');
    const QByteArray rest = encoded.mid(colon + 1);
    if (colon < 0 || rest.startsWith("//"))
        return {};
    return QByteArray::fromPercentEncoding(rest);
}

bool IsMailAddress(const QString& text) {
    return text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

}  // namespace

void PrepareViewerStart() {
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    TempFolder();
    // The engine reports its start-up settings (GL type, command line) on
    // every start; a reader has no use for them.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    RegisterBookSchemes();
    SetEngineLanguage();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void SetEngineLanguage() {
    // Only a language given by whoever starts the program beats the package's.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--lang="))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--lang=";
    flags += kEngineLanguage;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void RegisterBookSchemes() {
    for (const char* name : kSchemes) {
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        scheme.setFlags(QWebEngineUrlScheme::LocalScheme |
                        QWebEngineUrlScheme::LocalAccessAllowed);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

TBookPage::TBookPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    for (const char* name : kSchemes) {
        if (!profile->urlSchemeHandler(name))
            profile->installUrlSchemeHandler(name, new CommandSchemeHandler(profile));
    }
    // Books are written in code page 1251 and their pages need not say so.
    settings()->setDefaultTextEncoding(QStringLiteral("windows-1251"));
    profile->setHttpAcceptLanguage(QString::fromLatin1(kEngineLanguage));
    QWebEngineScript script;
    script.setName("booklinks");
    script.setSourceCode(QString::fromLatin1(kLinkScript));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    scripts().insert(script);
    // A link meant for a new window (target "_blank", window.open) opens in
    // the pane, as any other link: the viewer has one pane and no windows.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                const QUrl url = request.requestedUrl();
                QTimer::singleShot(0, this, [this, url] { load(url); });
            });
}

void TBookPage::SetNoCopy(bool on) {
    const auto found = scripts().find("booknocopy");
    for (const auto& s : found)
        scripts().remove(s);
    if (!on)
        return;
    QWebEngineScript script;
    script.setName("booknocopy");
    script.setSourceCode(QString::fromLatin1(kNoCopyScript));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    scripts().insert(script);
}

TBookPage::CommandText TBookPage::CommandOf(const QUrl& url) {
    if (!IsCommandScheme(url.scheme()))
        return {};
    // The wrapped form: "<scheme>:" + the raw href, percent-escaped whole.
    const QByteArray raw = WrappedRawText(url);
    if (IsCommandScheme(QString::fromUtf8(raw.left(raw.indexOf(':')))))
        return {Utf8ToCp1251(std::string(raw.constData(), size_t(raw.size()))),
                LinkName::AsWritten};
    // A navigation the script did not see (a page's script that opens a
    // window): the URL as the engine reports it, its escapes in UTF-8. The
    // name after "//" came as a host name: lower-cased, and in its ASCII form
    // (punycode) when it is not ASCII, which is decoded here.
    QByteArray encoded = url.toEncoded();
    const QByteArray ace = url.host(QUrl::FullyEncoded).toLatin1();
    LinkName given = LinkName::AsWritten;
    if (!ace.isEmpty()) {
        given = LinkName::Lowered;
        const int at = encoded.indexOf("//" + ace);
        if (at >= 0)
            encoded.replace(at + 2, ace.size(),
                            QUrl::fromAce(ace, QUrl::IgnoreIDNWhitelist).toUtf8());
    }
    const QByteArray text = QByteArray::fromPercentEncoding(encoded);
    return {Utf8ToCp1251(std::string(text.constData(), size_t(text.size()))), given};
}

QString TBookPage::MailAddressText(const QUrl& url) {
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return url.toString(QUrl::FullyEncoded);
    if (!IsCommandScheme(url.scheme()))
        return {};
    const QString raw = QString::fromUtf8(WrappedRawText(url));
    return IsMailAddress(raw) ? raw : QString();
}

bool TBookPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    const QString mail = MailAddressText(url);
    if (!mail.isEmpty()) {
        // The desktop's mail program writes the letter; the page stays.
        QTimer::singleShot(0, this, [this, mail] { emit addressRequested(mail); });
        return false;
    }
    if (!IsCommandScheme(url.scheme())) {
        const bool accepted = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        if (accepted && isMainFrame && type == NavigationTypeBackForward)
            QTimer::singleShot(0, this, [this, url] { emit historyStep(url); });
        return accepted;
    }
    const CommandText command = CommandOf(url);
    if (command.Raw.empty())
        qCWarning(lcBook) << "a command link the engine could not read is dropped:"
                          << url.errorString();
    // The command may navigate the page itself, so it runs after this
    // request has been turned down.
    QTimer::singleShot(0, this, [this, command] {
        if (dispatcher_)
            dispatcher_(command.Raw, command.Given);
        emit commandDispatched(QString::fromStdString(Cp1251ToUtf8(command.Raw)));
    });
    return false;
}

QWebEnginePage* TBookPage::createWindow(WebWindowType) {
    // Pages open in the one pane only (newWindowRequested loads them there).
    return nullptr;
}
