#pragma once
// The confirmation window before a test ends: "Да" answers 6, every other way out
// ("Нет", Enter, Esc, the close box, a close from outside) answers 2.

#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

// The window's picture: eleven frames, 100 ms each, played once from frame 0.
class TCloseTestAnimation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrames = 11;
    static constexpr int kFrameInterval = 100;
    explicit TCloseTestAnimation(QWidget* parent = nullptr);

    int FrameIndex() const { return frame_; }
    void SetFrameIndex(int frame);
    bool Active() const { return ticker_.isActive(); }
    void Start();
    void Stop();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer ticker_;
    int frame_ = 0;
};

class TCloseTestForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kYes = 6;
    static constexpr int kNo = 2;

    explicit TCloseTestForm(QWidget* owner = nullptr);

    QFrame* Panel1;
    QLabel* Label2;
    TCloseTestAnimation* AnimatedImage1;
    QPushButton* Button1;  // "Да"
    QPushButton* Button2;  // "Нет"
    QTimer* Timer1;        // rests the picture on its last frame

    void FormShow();
    void Timer1Timer();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;
};

// Created at start-up, lives for the whole run.
extern TCloseTestForm* CloseTestForm;
TCloseTestForm* EnsureCloseTestForm(QWidget* owner);

// "Завершить" (also "&Завершить тестирование..."): asks "Завершить тестирование?";
// on "Да" stopClock and then finishTest run, on any other answer nothing happens.
// True when the examinee confirmed.
bool FinishCommand(TCloseTestForm& form, const std::function<void()>& stopClock,
                   const std::function<void()>& finishTest);
