// The textbook viewer's one road for a failure: the Russian text in its box,
// the technical text in its own log category.
#include "textbook/ui/BookFailure.h"

#include "platform/Messages.h"
#include "platform/Registry.h"
#include "textbook/core/BookReader.h"
#include "tests/support/LogCapture.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// The viewer takes its book's title for its own once it has read the book.
class ProgramTitle {
public:
    explicit ProgramTitle(const QString& name) : before_(QApplication::applicationName()) {
        QApplication::setApplicationName(name);
    }
    ~ProgramTitle() { QApplication::setApplicationName(before_); }

private:
    QString before_;
};

TEST(BookFailures, ARegistryFailureIsToldInRussianAndLoggedUnderTheViewer) {
    const ProgramTitle title(QStringLiteral("Основы физики"));
    MessageScript script;
    LogCapture log;
    try {
        throw RegistryError("Не удалось сохранить закладку.");
    } catch (const std::exception& e) {
        ReportBookFailure(QStringLiteral("bookmark not added"),
                          BookFailure(e).Within(QStringLiteral("Закладка не добавлена.")));
    }
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text,
              QStringLiteral("Закладка не добавлена. Ошибка чтения или записи параметров в "
                             "реестре."));
    EXPECT_EQ(script.Shown()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Shown()[0].caption, QStringLiteral("Основы физики"));
    EXPECT_EQ(log.Lines("quorvel.book"),
              QStringList{"bookmark not added: Не удалось сохранить закладку."});
}

TEST(BookFailures, ADamagedContainerIsCalledSo) {
    EXPECT_EQ(BookFailure(ContainerError("nesting beyond 64")).shown,
              QStringLiteral("Учебник повреждён или имеет неверный формат."));
}

}  // namespace
