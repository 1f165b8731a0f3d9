#pragma once
// The two verdict windows of the Check command: the big one with the
// explanation text and the small one for questions without explanation. Both
// are modal; "Да" closes them with kModalYes, every other way with
// kModalCancel.

#include <QColor>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QFrame;
class RichView;

inline constexpr int kModalYes = 6;
inline constexpr int kModalCancel = 2;

inline const QColor kVerdictRight{0x00, 0x80, 0x00};
inline const QColor kVerdictWrong{0xFF, 0x00, 0x00};

// A short picture animation of seven frames that plays from frame 0 and can
// be told to rest on a frame.
class TAnimatedImage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrames = 7;
    explicit TAnimatedImage(QWidget* parent = nullptr);

    int FrameIndex() const { return frame_; }
    void SetFrameIndex(int frame);
    bool Active() const { return ticker_.isActive(); }
    void Start();
    void Stop();

    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QTimer ticker_;
    int frame_ = 0;
};

// What both windows share: the verdict panel, the question panel with its
// buttons, the rest timer of the animation and closing by a click.
class TVerdictWindow : public QDialog {
    Q_OBJECT
public:
    QLabel* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    TAnimatedImage* AnimatedImage1 = nullptr;
    QTimer* Timer1 = nullptr;

    // Caption and colour of the verdict, and whether the question is offered.
    void SetVerdict(const QString& caption, const QColor& colour, bool offerRightAnswer);
    QColor VerdictColour() const { return colour_; }

    void reject() override;

protected:
    explicit TVerdictWindow(QWidget* parent);
    void BuildQuestionPanel(int height);
    // Clicks on these close the window with kModalCancel.
    void CloseOnClick(QWidget* w);
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    virtual void FormShow();

private:
    void Timer1Timer();
    QColor colour_;
};

class TDopForm : public TVerdictWindow {
    Q_OBJECT
public:
    explicit TDopForm(QWidget* parent = nullptr);
    RichView* RO = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormResize();
};

class TDopForm2 : public TVerdictWindow {
    Q_OBJECT
public:
    explicit TDopForm2(QWidget* parent = nullptr);
    QFrame* Panel3 = nullptr;
    QFrame* Panel4 = nullptr;
    QFrame* Panel11 = nullptr;

protected:
    void FormShow() override;
};
