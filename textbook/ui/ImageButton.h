#pragma once
// A windowless-looking button drawn entirely from pictures: a normal picture
// and optional ones for hover, pressed, released and disabled. The control
// takes the size of the picture it shows.

#include <QPixmap>
#include <QWidget>

class TImageButton : public QWidget {
    Q_OBJECT

public:
    explicit TImageButton(QWidget* parent = nullptr);

    const QPixmap& Bitmap() const { return bitmap_; }
    const QPixmap& BitmapOver() const { return over_; }
    const QPixmap& BitmapDown() const { return down_; }
    const QPixmap& BitmapUp() const { return up_; }
    const QPixmap& BitmapDisabled() const { return disabled_; }
    // The picture that painting draws.
    const QPixmap& CurrentPicture() const { return current_; }

    // The normal picture also becomes the current one; the control takes its size.
    void SetBitmap(const QPixmap& picture);
    void SetBitmapOver(const QPixmap& picture);
    void SetBitmapDown(const QPixmap& picture);
    void SetBitmapUp(const QPixmap& picture);
    void SetBitmapDisabled(const QPixmap& picture);

    // The picture last drawn by a release (the current picture stays).
    const QPixmap& ReleasePicture() const { return release_; }

signals:
    void clicked();
    void mouseDown();
    void mouseUp();
    void mouseEnter(TImageButton* sender);
    void mouseLeave(TImageButton* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static bool Empty(const QPixmap& p) { return p.width() == 0; }
    void TakeSize(const QPixmap& p);

    QPixmap over_, down_, up_, bitmap_, current_, disabled_;
    QPixmap release_;  // shown after a release until the next state change
    bool pressed_ = false;
};
