#pragma once
// The answer panels on an offscreen window, driven by clicks and keys.

#include "platform/Messages.h"
#include "testing/ui/AnswerPanels.h"
#include "testing/ui/AnswerPanelsLists.h"
#include "testing/ui/CpText.h"

#include "tests/support/QuestionBuilders.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace panels_test {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

inline void ClickRow(TAnswerListBox* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

inline void DoubleClickRow(TAnswerListBox* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Types text key by key, as a person does (any script, not only Latin).
inline void TypeText(QWidget* w, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

inline std::vector<std::string> Rows(const TAnswerListBox* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(ToCp(list->item(i)->text()));
    return out;
}

inline std::vector<bool> Marked(const TAnswerListBox* list) {
    std::vector<bool> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->isSelected());
    return out;
}

inline std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s += static_cast<char>(v);
    return s;
}

class PanelsTest : public ::testing::Test {
protected:
    PanelsTest() : changed(panels.get(), &TAnswerPanels::answerChanged) {
        panels->resize(640, 420);
        panels->show();
    }

    void Show(Question& q, bool autoOpen = true) {
        panels->ShowQuestion(q, session, autoOpen);
        changed.clear();
    }

    // No box or window ever waits for a person, even where a test does not expect one.
    MessageScript quiet;
    std::unique_ptr<TAnswerPanels> panels = std::make_unique<TAnswerPanels>();
    TestSession session;
    QSignalSpy changed;
};

}  // namespace panels_test

using namespace panels_test;
