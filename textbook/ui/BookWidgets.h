#pragma once
// Small controls of the textbook window: the caption bars of its panes, the
// image-button tool panels with their stretched background, and the logos.

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

// A pane's caption bar: a gradient from the scheme's colour and a caption.
class TCaptionBar : public QWidget {
    Q_OBJECT

public:
    TCaptionBar(const QString& caption, QWidget* parent = nullptr);
    void SetGradientColor(const QColor& color);
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    QColor GradientColor() const { return color_; }

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString caption_;
    QColor color_;
};

// A tool panel: its background picture stretched over it, buttons on the left.
class TToolPanel : public QWidget {
    Q_OBJECT

public:
    explicit TToolPanel(QWidget* parent = nullptr);
    void SetBackground(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap background_;
};

// A logo picture that opens the maker's web page when clicked.
class TLogoLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLogoLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Input that reaches one window while it is not active. A click into such a
// window activates it only after the click has been handled, so the
// activation must not undo what the click did. Keys reach it too when the
// focus fell back to the desktop (the testing module has just closed): no
// window shortcut would answer them, so the window's menu shortcuts are run
// here.
class TInactiveInput : public QObject {
    Q_OBJECT

public:
    explicit TInactiveInput(QWidget* window);
    // True when a mouse button went down on the window while it was not
    // active, since the last call.
    bool TakeClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool RunShortcut(const QKeyEvent& key);

    QWidget* window_;
    bool pressed_ = false;
};
