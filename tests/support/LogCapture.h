#pragma once
// What the programs write into their log while it lives: each line with its
// category, in order (header only; for the tests of the Qt programs).
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class LogCapture {
public:
    LogCapture() {
        Current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::Take);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        Current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines of one category ("quorvel.veskor").
    QStringList Lines(const char* category) const {
        QStringList out;
        for (const auto& [cat, text] : lines_)
            if (cat == QLatin1String(category))
                out << text;
        return out;
    }
    // Whether a line of the category holds text.
    bool Holds(const char* category, const QString& text) const {
        for (const QString& line : Lines(category))
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static LogCapture*& Current() {
        static LogCapture* c = nullptr;
        return c;
    }
    static void Take(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (LogCapture* c = Current()) {
            c->lines_.emplace_back(QString::fromLatin1(context.category ? context.category : ""),
                                   text);
            if (c->previous_)
                c->previous_(type, context, text);
        }
    }

    QtMessageHandler previous_ = nullptr;
    std::vector<std::pair<QString, QString>> lines_;
};
