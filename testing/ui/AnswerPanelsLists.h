#pragma once
// The owner-drawn lists of the answer panels: the variant list with its check
// marks, and the text lists (ordering, matching sources, correspondences) that
// draw a bullet before each item. Item heights are measured once, when an item
// is added, at the list's width of that moment.

#include "testing/ui/KeyUpGuard.h"

#include <QListWidget>
#include <QPixmap>

#include <functional>

class QKeyEvent;

class TAnswerListBox : public QListWidget {
    Q_OBJECT
public:
    enum class Look { Variants, Texts };

    TAnswerListBox(Look look, QWidget* parent = nullptr);

    Look ListLook() const { return look_; }

    // Adds one item with its height measured now.
    void AddItem(const QString& text);
    // The height an item of this text gets at the list's present width.
    int MeasureItem(const QString& text) const;

    // The selected line of a text list, -1 when none (the focus alone does not
    // count: the view may place it on the first line by itself).
    int ItemIndex() const;
    void SetItemIndex(int row);

    // The check marks of the variant list (marked, not marked).
    void SetMarkPictures(const QPixmap& marked, const QPixmap& unmarked);
    const QPixmap& MarkPicture(bool marked) const { return marked ? marked_ : unmarked_; }

    // Gestures handed to the panel. A variant list reports a press on a line
    // (the list itself toggles nothing); OnKeyDown returns true when it took
    // the key, so the list does not act on it as well.
    std::function<void(int row)> OnItemPress;
    std::function<bool(QKeyEvent*)> OnKeyDown;
    std::function<void(QKeyEvent*)> OnKeyUp;
    std::function<void()> OnDblClick;

    static constexpr int kHeightRole = Qt::UserRole + 1;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    Look look_;
    TKeyUpGuard keyUp_;
    QPixmap marked_;
    QPixmap unmarked_;
};

// The mark pictures drawn when the program carries no bitmaps of its own.
QPixmap DrawnCheckMark(bool marked);
