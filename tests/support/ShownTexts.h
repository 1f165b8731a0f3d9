#pragma once
// What a user reads on screen, for tests that run without a window system:
// window titles as the window system gets them, and the toolkit's own texts
// of a question box and of a text field's context menu (header only; Qt).

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

// The toolkit hands the window system every title with the application's
// display name appended (" — name") once a program has set one of its own,
// unless the title already ends with it. Without one the application's name
// stands in for it, and titles go as they are.
inline QString ShownTitle(const QString& title) {
    const QString display = QGuiApplication::applicationDisplayName();
    if (display == QCoreApplication::applicationName() || title.endsWith(display))
        return title;
    return title + QString::fromUtf8(" \u2014 ") + display;
}
inline QString ShownTitle(const QWidget& window) { return ShownTitle(window.windowTitle()); }

// A menu or button text as it reads: no shortcut mark, no shortcut column.
inline QString ReadText(QString text) {
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QLatin1Char('&'));
    return text;
}

// The button texts of a question box (Yes and No), as read.
inline QStringList QuestionButtonTexts() {
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No);
    return {ReadText(box.button(QMessageBox::Yes)->text()),
            ReadText(box.button(QMessageBox::No)->text())};
}

// The entries of a text field's context menu, as read.
inline QStringList LineEditMenuTexts() {
    QLineEdit edit(QStringLiteral("text"));
    edit.selectAll();
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            out << ReadText(a->text());
    return out;
}
