#include "testing/ui/InfoForm.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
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

void TInfoForm::FitToPicture() { resize(Image1->size()); }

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
