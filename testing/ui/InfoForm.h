#pragma once
// The picture window of the Information menu and of the help pictures: the
// picture at the top left of a scroll box; any key or mouse release closes it.

#include "testing/ui/KeyUpGuard.h"

#include <QDialog>

class QLabel;
class QScrollArea;

class TInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* owner = nullptr);

    QScrollArea* ScrollBox1;
    QLabel* Image1;

    // Shows the picture; false (window unchanged) when it cannot be read.
    bool LoadPicture(const QString& path);
    void SetPicture(const QPixmap& pixmap);
    // Whether the scroll box follows the picture's size (off once it scrolls).
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    // Client area = the picture's size, as far as the screen's free area
    // allows; a larger picture scrolls.
    void FitToPicture();

    void FormResize();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool autoSize_ = false;
    // The key that chose the picture in the menu is released over this window.
    TKeyUpGuard keyUp_;
};
