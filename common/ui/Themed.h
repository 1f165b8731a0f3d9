#pragma once
// Standard controls that follow the desktop's styled look where one is active
// and keep the classic look otherwise.

#include <QCheckBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

class QToolButton;

// Whether a styled look is active is UseThemes() of platform/Themes.h, asked
// at every paint.

class TXPPageControl : public QTabWidget {
    Q_OBJECT
public:
    using QTabWidget::QTabWidget;
};

// A page of TXPPageControl; with BodyTexture its body shows the styled pane.
class TXPTabSheet : public QWidget {
    Q_OBJECT
public:
    explicit TXPTabSheet(QWidget* parent = nullptr);
    bool BodyTexture() const { return bodyTexture_; }
    void SetBodyTexture(bool on);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool bodyTexture_ = true;
};

// A group box that draws its own frame and caption. Disabling it disables its
// children and enabling it again gives back exactly those that were enabled.
class TXPGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
    // Frame and caption areas, for the paint and for checks of it.
    QRect FrameRect() const;
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A report-style list view: columns, whole-row selection, read-only.
class TXPListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TXPListView(QWidget* parent = nullptr);
    // Adds a column of the given width; no image space is reserved for it.
    void AddColumn(const QString& caption, int width);
};

class TXPCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
};

// A flat tool bar. A click happens only when press and release fall on the
// same button.
class TXPToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit TXPToolBar(QWidget* parent = nullptr);
    // The button of the last left press on a button; null at first.
    QToolButton* PressedButton() const { return pressedButton_; }

protected:
    void actionEvent(QActionEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QToolButton* pressedButton_ = nullptr;
};
