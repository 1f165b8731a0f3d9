#pragma once
// The answer area of the test window: one panel for each question kind
// (choice, typed answer, matching, ordering), of which the shown question's
// is visible; the gestures of each panel store and score the answer at once.
// Also the Check command with its verdict windows and the "Файл" command that
// opens a question's attached file.
//
// The panel works on the question last given to ShowQuestion; the window
// that embeds it calls ClearAll() before it frees the test's questions.

#include "testing/core/CheckAnswer.h"
#include "testing/core/Question.h"
#include "testing/core/Scoring.h"
#include "testing/ui/KeyUpGuard.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QSplitter;
class QToolButton;
class TAnswerListBox;
class TDopForm;
class TDopForm2;

class TAnswerPanels : public QWidget {
    Q_OBJECT
public:
    explicit TAnswerPanels(QWidget* parent = nullptr);
    ~TAnswerPanels() override;

    // Fills and shows the panel of q's kind and hides the others (a question
    // of an unknown kind shows none); opens the attachment when the question
    // asks for it and autoOpenAttachment is set.
    void ShowQuestion(Question& q, TestSession& s, bool autoOpenAttachment);
    void HideAll();
    // Gives the keyboard focus to the list of a choice or ordering question
    // on screen, so that Space and the arrows answer at once: the choice list
    // shows its first variant current, the ordering list gets its first line
    // selected unless one is. The typed answer's first field takes the focus
    // when it is shown.
    void FocusAnswerList();
    // Empties every list and field and forgets the question.
    void ClearAll();

    // The Check command on the question on screen; false when its kind is none
    // of the four (then only TestSession.AnswerChecked := 1). The caller marks
    // the question's tree node as answered before it runs the check.
    bool RunCheck(Question& q, TestSession& s);

    // The "Файл" command.
    void OpenAttachment(Question& q);
    bool HasAttachment(const Question& q) const;
    // The temp copy of the attachment opened last ("" before the first one).
    const std::string& AttachmentTempFile() const { return attachmentTempFile_; }
    // Deletes that copy when it exists (the Next command does this first).
    void DeleteAttachmentTempFile();

    Question* CurrentQuestion() const { return q_; }
    // The answer on screen as the check reads it.
    AnswerPanelState PanelState() const;

    // The panels' components, named as the window's form names them.
    QWidget* TabControl1 = nullptr;  // choice
    QLabel* Label1 = nullptr;
    TAnswerListBox* VariantBox = nullptr;

    QWidget* TabControl2 = nullptr;  // typed answer
    QLabel* Label2 = nullptr;
    QScrollArea* PageScroller1 = nullptr;
    QWidget* TabControl6 = nullptr;
    std::array<QWidget*, 10> KbdPanels{};  // KbdPanel, KbdPanel2 .. KbdPanel10
    std::array<QLabel*, 10> KbdLabels{};   // KbdLabel .. KbdLabel10
    std::array<QLineEdit*, 10> KbdEdits{}; // KbdEdit .. KbdEdit10
    QLineEdit* KbdEdit = nullptr;

    QWidget* TabControl3 = nullptr;  // matching
    QLabel* Label3 = nullptr;
    QToolButton* SetToolBtn = nullptr;
    QToolButton* ResetToolBtn = nullptr;
    TAnswerListBox* ALeft = nullptr;
    TAnswerListBox* ACenter = nullptr;
    TAnswerListBox* ARight = nullptr;
    QSplitter* Splitter2 = nullptr;
    TAnswerListBox* AccordList = nullptr;
    QMenu* PopupMenu4 = nullptr;
    QAction* N54 = nullptr;
    QMenu* PopupMenu5 = nullptr;
    QAction* N55 = nullptr;

    QWidget* TabControl4 = nullptr;  // ordering
    QLabel* Label4 = nullptr;
    QToolButton* ToolButton6 = nullptr;
    QToolButton* ToolButton7 = nullptr;
    TAnswerListBox* SeqListBox = nullptr;

    // The Check verdict windows; null until EnsureVerdictWindows.
    TDopForm* DopForm = nullptr;
    TDopForm2* DopForm2 = nullptr;
    void EnsureVerdictWindows();

    // The gesture handlers (also reachable from the window's commands).
    void VariantBoxClick();
    void SetToolBtnClick();
    void ResetToolBtnClick();
    void ToolButton6Click();
    void ToolButton7Click();
    void StoreKeyboardAnswer();

signals:
    // After every change that was stored into q and scored, and after the
    // check stored the right answer ("Да").
    void answerChanged(Question* q);
    // Keys of the lists: Right asks for the next question unconditionally;
    // Esc (and Down in the first typed field) only when "Следующий" is enabled.
    void nextRequested(bool onlyWhenEnabled);
    // Left in the lists, Up in the first typed field: only when "Предыдущий" is enabled.
    void previousRequested();
    // Esc in the first typed field: the finish command, only when "Завершить" is enabled.
    void finishRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildChoicePanel();
    void BuildTypedPanel();
    void BuildMatchingPanel();
    void BuildOrderingPanel();
    void ShowOnly(QWidget* tab);
    // again: the question on screen shown anew (after a resize), which keeps
    // its current variant.
    void ShowChoice(Question& q, bool again);
    void ShowOrdering(Question& q);
    void ShowMatching(Question& q);
    void ShowTyped(Question& q);
    void ApplyVariantMarks(const std::vector<uint8_t>& marks);
    std::vector<uint8_t> VariantMarks() const;
    std::vector<std::string> TypedFields() const;
    void SetTypedFields(const std::vector<std::string>& fields);
    void FillOrderingList();
    void FillAccordList();
    void SyncMatchingSelections();
    void SetAccordListHeight(int h);
    void NavigationKeys(int key);
    void PushRightAnswer(const AnswerPanelState& state);

    Question* q_ = nullptr;
    TestSession* s_ = nullptr;
    std::vector<std::string> orderLines_;
    MatchingPanel matching_;
    std::string attachmentTempFile_;
    TKeyUpGuard keyUp_;
};
