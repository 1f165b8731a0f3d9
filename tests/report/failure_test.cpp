// The report library's one road for a failure: the Russian text in its box,
// the technical text in its own log category.
#include "report/LumbraFailure.h"

#include "platform/Messages.h"
#include "report/OdfWord.h"
#include "tests/support/LogCapture.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

TEST(LumbraFailures, TheWordProcessorsFailureIsToldInRussianAndLoggedUnderTheLibrary) {
    MessageScript script;
    LogCapture log;
    try {
        throw WordAutomationError("typing with no document open");
    } catch (const std::exception& e) {
        ReportLumbraFailure(nullptr, QStringLiteral("word export ended early"),
                            LumbraFailure(e).Within(QStringLiteral(
                                "Протокол передан в текстовый процессор не полностью.")));
    }
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text,
              QStringLiteral("Протокол передан в текстовый процессор не полностью. Ошибка при "
                             "передаче протокола в текстовый процессор."));
    EXPECT_EQ(script.Shown()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Shown()[0].caption, QApplication::applicationName());
    EXPECT_EQ(log.Lines("quorvel.lumbra"),
              QStringList{"word export ended early: typing with no document open"});
}

TEST(LumbraFailures, TheSharedUnitsFailuresKeepTheirRussianWords) {
    const Failure f = LumbraFailure(std::bad_alloc());
    EXPECT_EQ(f.shown, QStringLiteral("Недостаточно памяти."));
}

}  // namespace
