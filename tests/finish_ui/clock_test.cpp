#include "testing/ui/TestClock.h"

#include "platform/Messages.h"
#include "testing/core/TestRun.h"
#include "testing/ui/CloseTest.h"
#include "testing/ui/Digit.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

class Clock : public ::testing::Test {
protected:
    Clock() {
        for (auto& d : digits_)
            d = new TDigit(&frame_);
        label1_ = new QLabel(QStringLiteral(":"), &frame_);
        label2_ = new QLabel(QStringLiteral(":"), &frame_);
        timewindow_ = new QFrame(&frame_);
        question_ = std::make_shared<Question>();
        second_ = std::make_shared<Question>();
        second_->SourceId = 2;
        session_.SelectedQuestions = {question_, second_};
        previousForm_ = CloseTestForm;
        CloseTestForm = &form_;
    }
    ~Clock() override { CloseTestForm = previousForm_; }

    TTestClock& Make(int32_t totalMinutes, int mode = 0, uint8_t split = 0) {
        session_.TotalMinutes = totalMinutes;
        session_.Mode = static_cast<TestMode>(mode);
        session_.Finish = FinishRule::CommandOnly;
        // The first question on screen.
        EXPECT_TRUE(run_.Begin(split == 1));
        run_.ShowSelected();
        TestClockParts parts;
        parts.Timer1 = &timer1_;
        parts.Timer2 = &timer2_;
        parts.Timer3 = &timer3_;
        parts.timewindow = timewindow_;
        parts.Digits = digits_;
        parts.RxLabel1 = label1_;
        parts.RxLabel2 = label2_;
        TestClockHooks hooks;
        hooks.NextQuestion = [this] {
            ++nexts_;
            autoAdvancedSeen_ = session_.AutoAdvanced;
            if (onNext_)
                onNext_();
        };
        hooks.FinishTest = [this] {
            ++finishes_;
            finishLoopLevel_ = QThread::currentThread()->loopLevel();
            if (onFinish_)
                onFinish_();
        };
        clock_ = std::make_unique<TTestClock>(run_, parts, hooks);
        clock_->Start();
        return *clock_;
    }

    QString Shown() const {
        QString s;
        for (int i = 0; i < 6; ++i) {
            s += QChar::fromLatin1(digits_[size_t(i)]->Value());
            if (i == 1 || i == 3)
                s += ':';
        }
        return s;
    }
    bool AnyTimerActive() const {
        return timer1_.isActive() || timer2_.isActive() || timer3_.isActive();
    }
    void Seconds(TTestClock& c, int n) {
        for (int i = 0; i < n; ++i)
            c.Timer2Timer();
    }

    QWidget frame_;
    std::array<TDigit*, 6> digits_{};
    QLabel* label1_;
    QLabel* label2_;
    QFrame* timewindow_;
    QTimer timer1_, timer2_, timer3_;
    TCloseTestForm form_;
    TCloseTestForm* previousForm_ = nullptr;
    TestSession session_;
    TestRun run_{session_};
    QuestionPtr question_, second_;
    std::unique_ptr<TTestClock> clock_;
    int nexts_ = 0;
    int finishes_ = 0;
    int finishLoopLevel_ = -1;
    uint8_t autoAdvancedSeen_ = 0;
    std::function<void()> onNext_, onFinish_;
};

// Never hang the run: a window left open is closed and the loop ends.
void GiveUp(QEventLoop& loop) {
    ADD_FAILURE() << "the modal window stayed open";
    if (QWidget* w = QApplication::activeModalWidget())
        w->close();
    loop.quit();
}

TEST(ClockPair, ShowsTwoDigitsPaddedOrTheLastTwo) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00"}, {7, "07"}, {10, "10"}, {59, "59"}, {100, "00"}, {101, "01"}, {12345, "45"}};
    TDigit a, b;
    for (auto [x, want] : cases) {
        ShowClockPair(&a, &b, x);
        EXPECT_EQ(std::string({a.Value(), b.Value()}), want) << x;
    }
}

TEST_F(Clock, StartShowsTheLimitLessOneMinuteAndFiftyNineSeconds) {
    struct Case {
        int32_t minutes;
        uint8_t split;
        const char* shown;
    };
    const Case cases[] = {
        {90, 0, "01:29:59"}, {60, 0, "00:59:59"}, {1, 0, "00:00:59"}, {61, 0, "01:00:59"},
        {6001, 0, "00:00:59"},  // 100 hours: only the last two digits of the hours
        {6060, 0, "00:59:59"},  {90, 1, "01:29:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        Make(c.minutes, 0, c.split);
        EXPECT_EQ(Shown(), QString::fromLatin1(c.shown));
        EXPECT_EQ(session_.MinutesLeft, c.minutes - 1);
        EXPECT_TRUE(timer1_.isActive());
        EXPECT_TRUE(timer2_.isActive());
        EXPECT_FALSE(timer3_.isActive());
        EXPECT_FALSE(timewindow_->isHidden());
        EXPECT_EQ(label2_->text(), QStringLiteral(":"));
    }
}

TEST_F(Clock, WithoutALimitTheFrameHidesAndOnlyTimeSpentCounts) {
    TTestClock& c = Make(0);
    EXPECT_EQ(Shown(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(timewindow_->isHidden());
    EXPECT_TRUE(label1_->text().isEmpty());
    EXPECT_TRUE(label2_->text().isEmpty());
    EXPECT_FALSE(timer1_.isActive());
    EXPECT_FALSE(timer2_.isActive());
    EXPECT_TRUE(timer3_.isActive());
    for (int i = 0; i < 5; ++i)
        c.Timer3Timer();
    EXPECT_EQ(question_->SecondsSpent, 5);
    run_.Select(-1);  // no question selected: the tick does nothing
    c.Timer3Timer();
    c.Timer2Timer();
    EXPECT_EQ(question_->SecondsSpent, 5);
    EXPECT_EQ(finishes_, 0);
}

TEST_F(Clock, MinuteTicksCountDownAndShowHoursAndMinutes) {
    TTestClock& c = Make(62);
    c.Timer1Timer();
    EXPECT_EQ(session_.MinutesLeft, 60);
    EXPECT_EQ(session_.SecondsLeft, 60);
    EXPECT_EQ(Shown().left(5), QStringLiteral("01:00"));
    c.Timer1Timer();
    EXPECT_EQ(Shown().left(5), QStringLiteral("00:59"));
}

TEST_F(Clock, ACreditTestEndsOnceAtTheMinuteTickThatFindsBothCountersAtZero) {
    TTestClock& c = Make(2);
    Seconds(c, 59);
    EXPECT_EQ(Shown(), QStringLiteral("00:01:00"));
    c.Timer1Timer();  // one minute gone
    EXPECT_EQ(finishes_, 0);
    EXPECT_EQ(session_.SecondsLeft, 60);
    Seconds(c, 59);
    EXPECT_EQ(Shown(), QStringLiteral("00:00:01"));
    Seconds(c, 3);  // the seconds stop at zero
    EXPECT_EQ(session_.SecondsLeft, 0);
    EXPECT_EQ(Shown(), QStringLiteral("00:00:00"));
    EXPECT_EQ(finishes_, 0);
    EXPECT_EQ(question_->SecondsSpent, 121);

    c.Timer1Timer();
    EXPECT_EQ(finishes_, 1);
    EXPECT_FALSE(AnyTimerActive());
    // A tick that was already on its way when the timers stopped.
    c.Timer1Timer();
    c.Finish();
    EXPECT_EQ(finishes_, 1);
}

TEST_F(Clock, OnlyCreditModeWithoutSplitTimeEndsWhenTheTimeIsUp) {
    struct Case {
        int mode;
        uint8_t split;
        bool ends;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {2, 0, false}, {0, 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " split " << int(k.split));
        finishes_ = 0;
        question_->TimeLeft = 1000;
        TTestClock& c = Make(1, k.mode, k.split);
        Seconds(c, 60);
        c.Timer1Timer();
        c.Timer1Timer();
        EXPECT_EQ(finishes_, k.ends ? 1 : 0);
        EXPECT_EQ(session_.MinutesLeft, 0);
        EXPECT_EQ(Shown().left(5), QStringLiteral("00:00"));
        EXPECT_EQ(timer1_.isActive(), !k.ends);
        EXPECT_EQ(timer2_.isActive(), !k.ends);
    }
}

TEST_F(Clock, TheAllowanceShowsItsSecondsAndMovesOnByItselfEverySecondOnceSpent) {
    TTestClock& c = Make(30, 0, 1);
    session_.SecondsLeft = 30;
    question_->TimeLeft = 90;
    c.Timer2Timer();
    EXPECT_EQ(Shown().right(2), QStringLiteral("29"));
    question_->TimeLeft = 61;
    c.Timer2Timer();
    EXPECT_EQ(Shown().right(2), QStringLiteral("00"));
    question_->TimeLeft = 2;
    c.Timer2Timer();
    EXPECT_EQ(Shown().right(2), QStringLiteral("01"));
    EXPECT_EQ(nexts_, 0);
    c.Timer2Timer();
    EXPECT_EQ(question_->TimeLeft, 0);
    EXPECT_EQ(nexts_, 1);
    EXPECT_EQ(autoAdvancedSeen_, 1);
    // Still on screen with nothing left: passed on again at each second.
    session_.AutoAdvanced = 0;
    digits_[4]->SetValue('7');
    c.Timer2Timer();
    EXPECT_EQ(nexts_, 2);
    EXPECT_EQ(autoAdvancedSeen_, 1);
    EXPECT_EQ(Shown().right(2), QStringLiteral("00"));
    EXPECT_EQ(question_->SecondsSpent, 5);
    // The test clock's seconds are not used in split mode.
    EXPECT_EQ(session_.SecondsLeft, 30);
    EXPECT_EQ(finishes_, 0);
}

TEST_F(Clock, MovingOnGoesToTheQuestionThatNextPuts) {
    TTestClock& c = Make(30, 0, 1);
    second_->TimeLeft = 45;
    question_->TimeLeft = 1;
    onNext_ = [&] {
        EXPECT_EQ(run_.Next(), RunStep::Show);
        run_.ShowSelected();
    };
    c.Timer2Timer();
    EXPECT_EQ(nexts_, 1);
    EXPECT_EQ(Shown().right(2), QStringLiteral("45"));
    c.Timer2Timer();
    EXPECT_EQ(second_->TimeLeft, 44);
    EXPECT_EQ(second_->SecondsSpent, 1);
    EXPECT_EQ(question_->SecondsSpent, 1);
    EXPECT_EQ(nexts_, 1);
}

TEST_F(Clock, TicksDuringAModalWindowOfNextCountButDoNotMoveOnAgain) {
    TTestClock& c = Make(30, 2, 1);
    question_->TimeLeft = 1;
    onNext_ = [&] {
        // The check window of training mode is open: its loop delivers ticks.
        c.Timer2Timer();
        c.Timer2Timer();
    };
    c.Timer2Timer();
    EXPECT_EQ(nexts_, 1);
    EXPECT_EQ(question_->SecondsSpent, 3);
    onNext_ = nullptr;
    c.Timer2Timer();
    EXPECT_EQ(nexts_, 2);
}

TEST_F(Clock, TimeUpUnderTheOpenConfirmationAnswersNoAndEndsAfterItsLoopReturned) {
    TTestClock& c = Make(1);
    session_.SecondsLeft = 0;
    QEventLoop main;  // the program's own loop
    int confirmed = -1, finishesWhenAnswered = -1;
    onFinish_ = [&] { main.quit(); };
    QTimer::singleShot(0, &main, [&] {
        // The minute tick arrives while the examinee looks at "Завершить тестирование?".
        QTimer::singleShot(0, &form_, [&] {
            ASSERT_TRUE(form_.isVisible());
            c.Timer1Timer();
        });
        confirmed = FinishCommand(form_, [&] { c.Stop(); }, [&] { c.Finish(); }) ? 1 : 0;
        finishesWhenAnswered = finishes_;
    });
    QTimer::singleShot(10000, &main, [&] { GiveUp(main); });
    main.exec();
    EXPECT_EQ(confirmed, 0);
    EXPECT_EQ(form_.result(), TCloseTestForm::kNo);
    EXPECT_EQ(finishesWhenAnswered, 0);
    EXPECT_EQ(finishes_, 1);
    EXPECT_EQ(finishLoopLevel_, 1);
    EXPECT_FALSE(form_.isVisible());
    EXPECT_FALSE(AnyTimerActive());
}

TEST_F(Clock, TimeUpUnderAnotherModalWindowClosesItBeforeTheEnd) {
    TTestClock& c = Make(1);
    session_.SecondsLeft = 0;
    QDialog check;  // a check window
    QEventLoop main;
    int checkResult = -1, finishesWhenClosed = -1;
    onFinish_ = [&] { main.quit(); };
    QTimer::singleShot(0, &main, [&] {
        QTimer::singleShot(0, &check, [&] { c.Timer1Timer(); });
        checkResult = check.exec();
        finishesWhenClosed = finishes_;
    });
    QTimer::singleShot(10000, &main, [&] { GiveUp(main); });
    main.exec();
    EXPECT_EQ(checkResult, QDialog::Rejected);
    EXPECT_EQ(finishesWhenClosed, 0);
    EXPECT_EQ(finishes_, 1);
    EXPECT_EQ(finishLoopLevel_, 1);
}

TEST_F(Clock, TimeUpFromTheProgramsOwnLoopEndsAtOnce) {
    TTestClock& c = Make(1);
    session_.SecondsLeft = 0;
    QEventLoop main;
    int finishesAfterTick = -1;
    QTimer::singleShot(0, &main, [&] {
        c.Timer1Timer();
        finishesAfterTick = finishes_;
        main.quit();
    });
    main.exec();
    EXPECT_EQ(finishesAfterTick, 1);
}

TEST_F(Clock, ConfirmingAfterTheTimeRanOutStillEndsTheTestOnce) {
    TTestClock& c = Make(1);
    session_.SecondsLeft = 0;
    MessageScript script;
    script.Dialog([&](QDialog& d) {
        EXPECT_EQ(static_cast<TCloseTestForm&>(d).Label2->text(),
                  QStringLiteral("Завершить тестирование?"));
        c.Timer1Timer();
        return TCloseTestForm::kYes;
    });
    EXPECT_TRUE(FinishCommand(form_, [&] { c.Stop(); }, [&] { c.Finish(); }));
    EXPECT_EQ(finishes_, 1);
}

TEST_F(Clock, TheFinishCommandEndsOnlyOnYes) {
    const std::pair<int, bool> answers[] = {{TCloseTestForm::kYes, true},
                                            {TCloseTestForm::kNo, false},
                                            {QDialog::Rejected, false},
                                            {QDialog::Accepted, false}};
    for (const auto& [answerCode, ends] : answers) {
        // A copy for the lambda: clang 14 cannot capture a structured binding.
        const int answer = answerCode;
        SCOPED_TRACE(answer);
        finishes_ = 0;
        TTestClock& c = Make(20);
        MessageScript script;
        script.Dialog([answer](QDialog&) { return answer; });
        EXPECT_EQ(FinishCommand(form_, [&] { c.Stop(); }, [&] { c.Finish(); }), ends);
        EXPECT_EQ(script.DialogsRun(), 1);
        EXPECT_EQ(finishes_, ends ? 1 : 0);
        EXPECT_EQ(AnyTimerActive(), !ends);
    }
}

TEST_F(Clock, ANewStartAllowsTheNextTestToEnd) {
    TTestClock& c = Make(5);
    c.Finish();
    c.Finish();
    EXPECT_EQ(finishes_, 1);
    c.Start();
    EXPECT_TRUE(timer1_.isActive());
    c.Finish();
    EXPECT_EQ(finishes_, 2);
}

}  // namespace
