#pragma once
// Commands that run on a key's release must see the press as well: a key that
// closes a modal window (Esc on a verdict, Enter on a prompt) is released over the
// control that takes the focus back, and that release must not run a second command.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <map>
#include <set>

class TKeyUpGuard {
public:
    // Feed every event of a watched control; true for a release whose press the
    // same control received (auto-repeats never count).
    bool Accept(const QObject* control, const QEvent* e) {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        const auto* ke = static_cast<const QKeyEvent*>(e);
        if (ke->isAutoRepeat())
            return false;
        std::set<int>& down = pressed_[control];
        if (e->type() == QEvent::KeyPress) {
            down.insert(ke->key());
            return false;
        }
        return down.erase(ke->key()) > 0;
    }

private:
    std::map<const QObject*, std::set<int>> pressed_;
};
