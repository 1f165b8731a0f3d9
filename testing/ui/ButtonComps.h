#pragma once
// A flat, owner-drawn caption button with normal, hover and pressed looks.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class TSelButton : public QWidget {
    Q_OBJECT
public:
    enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
    enum class TLook { Normal, Hover, Pressed };

    explicit TSelButton(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& s);
    QColor Color() const { return color_; }
    void SetColor(const QColor& c);
    QColor ColorBorder() const { return colorBorder_; }
    void SetColorBorder(const QColor& c);
    // The button's own flag: when false it ignores presses, entries and clicks
    // but still paints. Independent of QWidget's enabled state.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    QColor ColorOverCaption() const { return colorOverCaption_; }
    void SetColorOverCaption(const QColor& c) { colorOverCaption_ = c; }
    QColor ColorOver() const { return colorOver_; }
    void SetColorOver(const QColor& c) { colorOver_ = c; }
    QColor ColorDown() const { return colorDown_; }
    void SetColorDown(const QColor& c) { colorDown_ = c; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int w);
    QFont Font() const { return font(); }
    QColor FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& c);

    // (sender, button, modifiers, x, y); raised for the left button only.
    std::function<void(TSelButton*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
    std::function<void(TSelButton*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseUp;
    std::function<void(TSelButton*)> OnClick;

    // The look drawn last.
    TLook Look() const { return look_; }
    // Where the caption's top-left corner lies in a look.
    QPoint CaptionPos(TLook look) const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void Draw(TLook look);

    QString caption_;
    QColor color_;
    QColor colorBorder_{0x80, 0x80, 0x80};
    bool enabled_ = true;
    QColor colorOverCaption_{0, 0, 0};
    QColor colorOver_{0x84, 0xB9, 0xA4};
    QColor colorDown_{0x84, 0xB9, 0xA4};
    TAlignment alignment_ = TAlignment::taLeftJustify;
    int borderWidth_ = 1;
    QColor fontColor_{0x80, 0x80, 0x80};
    TLook look_ = TLook::Normal;
    bool pressed_ = false;
    QColor canvasTextColor_{0x80, 0x80, 0x80};
};
