#include "platform/Themes.h"

#include <QApplication>
#include <QStyle>

namespace {
std::optional<bool>& Override() {
    static std::optional<bool> value;
    return value;
}
}  // namespace

bool UseThemes() {
    if (Override())
        return *Override();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QStyle* style = QApplication::style();
    return style && style->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

void SetUseThemesOverride(std::optional<bool> value) { Override() = value; }
