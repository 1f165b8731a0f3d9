#include "testing/ui/Edit97.h"

#include <QKeyEvent>

TEdit97::TEdit97(QWidget* parent) : QLineEdit(parent) { setFrame(true); }

bool TEdit97::event(QEvent* e) {
    // Tab never reaches keyPressEvent, so the hook sits here.
    if (e->type() == QEvent::KeyPress && OnKeyDown) {
        if (OnKeyDown(this, static_cast<QKeyEvent*>(e)))
            return true;
    }
    return QLineEdit::event(e);
}
