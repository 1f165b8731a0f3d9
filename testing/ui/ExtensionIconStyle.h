#pragma once
// The chevron of the menu bar's and tool bars' extension buttons, drawn by the
// program. The toolkit's own comes from image files whose format it detects by
// asking every image plugin in turn, which loads all of them into the process
// while the first window is being built.

#include <QProxyStyle>

class TExtensionIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Puts the style over the application's own, once; later calls do nothing.
void InstallExtensionIconStyle();
