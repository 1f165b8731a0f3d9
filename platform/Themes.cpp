#include "platform/Themes.h"

#include <QApplication>
#include <QProxyStyle>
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
    // A proxy over the application's style (the testing window draws its own
    // extension chevron) has no name of its own: its base style's counts.
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
        style = proxy->baseStyle();
    return style && style->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

void SetUseThemesOverride(std::optional<bool> value) { Override() = value; }
