// A picture of the program's own resources in a format the toolkit reads by
// itself is read without loading any image plugin: the testing window and the
// viewer read theirs while they start.

#include "platform/ExeResources.h"
#include "tests/support/FreshProcess.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// In a process of its own: other tests load plugins for their pictures.
TEST(ExeResourcesPlugins, ABuiltInFormatLoadsNoImagePlugin) {
    RUN_IN_FRESH_PROCESS();
    const QPixmap p = LoadBitmapResource("BITMAP_1");  // an XPM picture
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.size(), QSize(3, 2));
    EXPECT_EQ(p.toImage().pixelColor(0, 0), QColor(255, 0, 0));
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/imageformats/"));
}

}  // namespace
