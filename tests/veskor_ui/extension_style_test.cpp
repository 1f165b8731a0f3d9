// The style that draws the extension chevron sits over the application's own
// style and keeps what depends on it: its look and the themes' switch.

#include "platform/Themes.h"
#include "testing/ui/ExtensionIconStyle.h"
#include "tests/support/FreshProcess.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(ExtensionIconStyle, KeepsTheBaseStyleAndItsThemeSwitch) {
    for (const char* base : {"Windows", "Fusion"}) {
        SCOPED_TRACE(base);
        QApplication::setStyle(QString::fromLatin1(base));
        const bool themes = UseThemes();
        InstallExtensionIconStyle();
        InstallExtensionIconStyle();  // once only
        auto* proxy = qobject_cast<TExtensionIconStyle*>(QApplication::style());
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->baseStyle()->name().toLower(), QString::fromLatin1(base).toLower());
        EXPECT_EQ(qobject_cast<QProxyStyle*>(proxy->baseStyle()), nullptr);
        EXPECT_EQ(UseThemes(), themes);
    }
}

// A menu bar made under it has its chevron without any image plugin loaded
// (in a process of its own: other tests load plugins for their pictures).
TEST(ExtensionIconStyle, DrawsTheChevronWithoutImagePlugins) {
    RUN_IN_FRESH_PROCESS();
    InstallExtensionIconStyle();
    QMenuBar bar;
    const QList<QToolButton*> buttons = bar.findChildren<QToolButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    EXPECT_FALSE(buttons.front()->icon().isNull());
    EXPECT_FALSE(buttons.front()->icon().pixmap(16, 16).isNull());
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/imageformats/"));
}

}  // namespace
