#include "common/ui/FocusMark.h"

#include <QEvent>
#include <QFocusFrame>
#include <QPointer>
#include <QWidget>

namespace {

// Lives as the control's child: shows the frame on focus in, hides it on
// focus out, and takes it away with the control.
class FocusFramer : public QObject {
public:
    explicit FocusFramer(QWidget& control) : QObject(&control), control_(control) {
        control.installEventFilter(this);
    }
    ~FocusFramer() override { delete frame_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != &control_)
            return false;
        if (e->type() == QEvent::FocusIn) {
            if (!frame_)
                frame_ = new QFocusFrame(control_.parentWidget());
            frame_->setWidget(&control_);
        } else if (e->type() == QEvent::FocusOut && frame_) {
            frame_->setWidget(nullptr);
        }
        return false;
    }

private:
    QWidget& control_;
    QPointer<QFocusFrame> frame_;  // a sibling of the control
};

}  // namespace

void FrameWhileFocused(QWidget& control) {
    for (QObject* child : control.children())
        if (dynamic_cast<FocusFramer*>(child))
            return;
    new FocusFramer(control);
}
