#include "testing/ui/InfoForm.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

TInfoForm::TInfoForm(QWidget* owner) : QDialog(owner) {
    setObjectName("InfoForm");
    setWindowTitle(QStringLiteral("Информация"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1 = new QLabel;
    Image1->setObjectName("Image1");
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->setWidget(Image1);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(ScrollBox1);
    // Releases over the picture close the window as well.
    Image1->installEventFilter(this);
    ScrollBox1->viewport()->installEventFilter(this);
}

bool TInfoForm::LoadPicture(const QString& path) {
    QPixmap p;
    if (!p.load(path))
        return false;
    SetPicture(p);
    return true;
}

void TInfoForm::SetPicture(const QPixmap& pixmap) {
    Image1->setPixmap(pixmap);
    Image1->resize(pixmap.size());
}

void TInfoForm::SetAutoSize(bool on) {
    autoSize_ = on;
    ScrollBox1->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    ScrollBox1->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TInfoForm::FitToPicture() {
    QSize size = Image1->size();
    // A picture larger than the screen must not open a window whose lower
    // right part is out of reach: the window keeps to the screen's free area,
    // less the frame the window manager puts round it, and scrolls.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (const QScreen* screen = owner ? owner->screen() : this->screen()) {
        // Before the first show a window has no frame yet; its owner's is the
        // best guess of the one it will get.
        const QWidget* framed = (frameGeometry() != geometry() || !owner) ? this : owner;
        const QSize frame = framed->frameGeometry().size() - framed->geometry().size();
        size = size.boundedTo(screen->availableGeometry().size() - frame);
    }
    resize(size);
    // A window not shown yet gets its resize event only when it shows.
    FormResize();
}

void TInfoForm::FormResize() {
    const QSize pic = Image1->size();
    if (pic.height() > height() || pic.width() > width())
        SetAutoSize(false);
}

void TInfoForm::keyPressEvent(QKeyEvent* e) {
    keyUp_.Accept(this, e);
    QDialog::keyPressEvent(e);
}

// A release whose press came before the window opened (Enter on the menu item
// that opened it) must not close the picture at once.
void TInfoForm::keyReleaseEvent(QKeyEvent* e) {
    if (keyUp_.Accept(this, e))
        close();
}
void TInfoForm::mouseReleaseEvent(QMouseEvent*) { close(); }

void TInfoForm::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FormResize();
}

bool TInfoForm::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    return QDialog::eventFilter(o, e);
}
