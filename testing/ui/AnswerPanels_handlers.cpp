// The gestures of the answer panels, the Check command and the attachment.

#include "testing/ui/AnswerPanels.h"

#include "common/Cp1251.h"
#include "common/Rtf.h"
#include "common/comtypes.h"
#include "common/ui/RichView.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"
#include "testing/core/Patterns.h"
#include "testing/ui/AnswerPanelsLists.h"
#include "testing/ui/CheckWindows.h"
#include "testing/ui/CpText.h"

#include <QFile>
#include <QLineEdit>
#include <QSignalBlocker>

#include <exception>

// ---------------------------------------------------------------- choice

void TAnswerPanels::VariantBoxClick() {
    if (!q_ || CheckedKindOf(*q_) != CheckedKind::Choice)
        return;
    std::vector<uint8_t> marks = VariantMarks();
    ClickChoiceVariant(*q_, marks, VariantBox->currentRow());
    ApplyVariantMarks(marks);
    emit answerChanged(q_);
}

// ---------------------------------------------------------------- matching

void TAnswerPanels::SetToolBtnClick() {
    if (!q_ || CheckedKindOf(*q_) != CheckedKind::Matching)
        return;
    SyncMatchingSelections();
    switch (SetCorrespondence(*q_, matching_)) {
    case SetCorrespondenceResult::NeedSelection:
        TestingMessage(MatchingNeedSelectionMessage(), 0);
        return;
    case SetCorrespondenceResult::Duplicate:
        TestingMessage(MatchingDuplicateMessage(), 0);
        return;
    case SetCorrespondenceResult::Set:
        AccordList->AddItem(FromCp(matching_.accord.back()));
        emit answerChanged(q_);
        return;
    }
}

void TAnswerPanels::ResetToolBtnClick() {
    if (!q_ || CheckedKindOf(*q_) != CheckedKind::Matching)
        return;
    SyncMatchingSelections();
    const int k = matching_.accordSel;
    if (!RemoveCorrespondence(*q_, matching_))
        return;
    delete AccordList->takeItem(k);
    AccordList->clearSelection();
    emit answerChanged(q_);
}

// ---------------------------------------------------------------- ordering

namespace {

void MoveOrderingLine(TAnswerPanels& p, Question* q, std::vector<std::string>& lines, bool up) {
    if (!q || CheckedKindOf(*q) != CheckedKind::Ordering)
        return;
    TAnswerListBox* list = p.SeqListBox;
    int focused = list->ItemIndex();
    const int from = focused;
    if (!MoveOrderingItem(*q, lines, focused, up))
        return;
    for (const int row : {from, focused}) {
        QListWidgetItem* item = list->item(row);
        const QString text = FromCp(lines[static_cast<size_t>(row)]);
        item->setText(text);
        item->setData(TAnswerListBox::kHeightRole, list->MeasureItem(text));
    }
    list->SetItemIndex(focused);
    list->scrollToItem(list->item(focused));
    emit p.answerChanged(q);
}

}  // namespace

void TAnswerPanels::ToolButton6Click() {
    MoveOrderingLine(*this, q_, orderLines_, true);
}

void TAnswerPanels::ToolButton7Click() {
    MoveOrderingLine(*this, q_, orderLines_, false);
}

// ---------------------------------------------------------------- typed answer

void TAnswerPanels::StoreKeyboardAnswer() {
    if (!q_ || CheckedKindOf(*q_) != CheckedKind::Typed)
        return;
    ::StoreKeyboardAnswer(*q_, TypedFields());
    emit answerChanged(q_);
}

// ---------------------------------------------------------------- check

void TAnswerPanels::PushRightAnswer(const AnswerPanelState& state) {
    if (!q_)
        return;
    switch (CheckedKindOf(*q_)) {
    case CheckedKind::Choice:
        ApplyVariantMarks(state.variantMarks);
        break;
    case CheckedKind::Ordering:
        orderLines_ = state.orderLines;
        FillOrderingList();
        break;
    case CheckedKind::Matching:
        matching_ = state.matching;
        FillAccordList();
        break;
    case CheckedKind::Typed:
        // Already stored with full points; the fields' change events must not
        // score the shown (formatted) texts again.
        SetTypedFields(state.fields);
        break;
    case CheckedKind::None:
        break;
    }
}

bool TAnswerPanels::RunCheck(Question& q, TestSession& s) {
    if (CheckedKindOf(q) == CheckedKind::None) {
        s.AnswerChecked = 1;
        return false;
    }
    AnswerPanelState state = PanelState();

    CheckOutcome out;
    try {
        out = JudgeAnswer(q, state, s);
    } catch (const std::exception& e) {
        qCWarning(lcVeskor) << "check of the answer failed:" << e.what();
        ShowErrorMessage(7);
        out.judged = true;
        out.right = false;
        out.withExplanation = !q.Explanation.empty();
        out.offerRightAnswer = !s.CheckMode();
    }

    EnsureVerdictWindows();
    DopForm->RO->Clear();
    if (!q.Explanation.empty()) {
        try {
            DopForm->RO->LoadRtf(q.Explanation);
        } catch (const std::exception& e) {
            // An explanation the reader refuses shows as an empty text.
            qCWarning(lcVeskor) << "explanation shown empty:" << e.what();
        }
    }
    bool big = out.withExplanation;
    if (out.right && CheckedKindOf(q) == CheckedKind::Matching)
        big = !DopForm->RO->PlainText().isEmpty();

    TVerdictWindow* window = big ? static_cast<TVerdictWindow*>(DopForm) : DopForm2;
    window->SetVerdict(FromCp(VerdictText(out.right)), out.right ? kVerdictRight : kVerdictWrong,
                       !out.right && out.offerRightAnswer);
    if (big) {
        DopForm->RO->show();
        DopForm->resize(DopForm->width(), 500);
    }
    const int result = ExecModal(*window);

    const bool requested = !out.right && out.offerRightAnswer && result == kModalYes;
    if (requested) {
        ShowRightAnswer(q, state);
        if (&q == q_)
            PushRightAnswer(state);
    }
    RecordCheckResult(s, out, requested);
    if (requested)
        emit answerChanged(&q);
    return true;
}

// ---------------------------------------------------------------- attachment

bool TAnswerPanels::HasAttachment(const Question& q) const {
    return !q.Attachment.empty();
}

void TAnswerPanels::DeleteAttachmentTempFile() {
    if (attachmentTempFile_.empty())
        return;
    const QString path = QFile::decodeName(attachmentTempFile_.c_str());
    if (QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcVeskor) << "attachment copy not removed:" << path;
}

void TAnswerPanels::OpenAttachment(Question& q) {
    DeleteAttachmentTempFile();
    if (q.Attachment.empty())
        return;
    const size_t dot = q.AttachmentName.rfind('.');
    // The extension comes from the test: the temp name keeps it inside the
    // temp folder whatever it holds.
    const std::string ext =
        dot == std::string::npos ? std::string() : Cp1251ToUtf8(q.AttachmentName.substr(dot));
    try {
        attachmentTempFile_ = TempFileName(ext);
        WriteWholeFile(attachmentTempFile_, q.Attachment);
        OpenDocument(attachmentTempFile_);
    } catch (const std::exception& e) {
        qCWarning(lcVeskor) << "attachment not opened:" << e.what();
        TestingMessage(QStringLiteral("Не удалось открыть прикрепленный файл."), 2);
    }
}
