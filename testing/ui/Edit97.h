#pragma once
// Flat edit field. OnKeyDown sees every key pressed in it, Tab and arrows
// included, before the field acts on it; returning true consumes the key.

#include <QLineEdit>

#include <functional>

class TEdit97 : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit97(QWidget* parent = nullptr);
    std::function<bool(TEdit97*, QKeyEvent*)> OnKeyDown;

protected:
    bool event(QEvent* e) override;
};
