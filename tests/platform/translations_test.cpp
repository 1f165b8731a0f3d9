// The toolkit's own texts in Russian, as the report library loads them for a
// caller without translations of its own.

#include "platform/Translations.h"
#include "tests/support/ShownTexts.h"

#include <QTranslator>

#include <gtest/gtest.h>

namespace {

TEST(ToolkitTranslations, QuestionBoxAndTextFieldMenuReadRussianWhileTheyAreLoaded) {
    ASSERT_EQ(QuestionButtonTexts(), (QStringList{"Yes", "No"}));
    {
        ScopedToolkitTranslations translations;
        EXPECT_TRUE(ToolkitTextsTranslated());
        EXPECT_EQ(QuestionButtonTexts(), (QStringList{"Да", "Нет"}));
        const QStringList menu = LineEditMenuTexts();
        EXPECT_TRUE(menu.contains("Копировать")) << menu.join('|').toStdString();
        EXPECT_TRUE(menu.contains("Выделить всё")) << menu.join('|').toStdString();
        EXPECT_FALSE(menu.contains("Copy"));
    }
    // The caller's application is left as it was.
    EXPECT_FALSE(ToolkitTextsTranslated());
    EXPECT_EQ(QuestionButtonTexts(), (QStringList{"Yes", "No"}));
}

// A caller that shows the toolkit's texts in a language of its own keeps it.
class GermanButtons : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArray(context) != "QPlatformTheme")
            return {};
        if (QByteArray(source) == "&Yes")
            return QStringLiteral("&Ja");
        if (QByteArray(source) == "Cancel")
            return QStringLiteral("Abbrechen");
        return {};
    }
    bool isEmpty() const override { return false; }
};

TEST(ToolkitTranslations, ACallersOwnTranslationIsKept) {
    GermanButtons german;
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    {
        ScopedToolkitTranslations translations;
        EXPECT_EQ(QuestionButtonTexts().front(), "Ja");
        EXPECT_FALSE(LineEditMenuTexts().contains("Копировать"));
    }
    QCoreApplication::removeTranslator(&german);
}

}  // namespace
