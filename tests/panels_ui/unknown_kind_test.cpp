// A question of a kind the panels do not know shows no answer panel, and the
// panel of the question before it no longer answers for anything.

#include "PanelsFixture.h"

#include <functional>

namespace {

struct Earlier {
    const char* name;
    std::function<Question()> make;
    // A gesture on the earlier question's panel, as a click or a key would make it.
    std::function<void(TAnswerPanels&)> gesture;
};

class UnknownKind : public PanelsTest, public ::testing::WithParamInterface<Earlier> {};

TEST_P(UnknownKind, ShowsNoPanelAndLeavesTheEarlierQuestionAlone) {
    Question earlier = GetParam().make();
    Show(earlier);
    const std::string answer = earlier.UserAnswer;
    const uint8_t answered = earlier.Answered;
    const double earned = earlier.Earned;

    Question odd;
    odd.KindCode = 7;  // no kind tag: none of the four kinds
    odd.MaxPoints = 1;
    Show(odd);
    for (QWidget* tab : {panels->TabControl1, panels->TabControl2, panels->TabControl3,
                         panels->TabControl4})
        EXPECT_FALSE(tab->isVisible()) << tab->objectName().toStdString();

    GetParam().gesture(*panels);
    EXPECT_EQ(earlier.UserAnswer, answer);
    EXPECT_EQ(earlier.Answered, answered);
    EXPECT_EQ(earlier.Earned, earned);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(odd.UserAnswer.empty());
    EXPECT_EQ(odd.Answered, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, UnknownKind,
    ::testing::Values(
        Earlier{"choice", [] { return ChoiceQuestion({{"a", 1}, {"b", 0}}, 0, 1); },
                [](TAnswerPanels& p) {
                    p.VariantBox->setCurrentRow(0, QItemSelectionModel::NoUpdate);
                    p.VariantBoxClick();
                }},
        Earlier{"ordering", [] { return OrderingQuestion({"1", "2", "3"}, {"2", "1", "3"}); },
                [](TAnswerPanels& p) {
                    p.SeqListBox->SetItemIndex(0);
                    p.ToolButton7Click();
                }},
        Earlier{"matching",
                [] { return MatchingQuestion({{"L1", "L2"}, {"C1", "C2"}}, {{0, 0, 0}, {1, 1, 0}}, 0); },
                [](TAnswerPanels& p) {
                    p.ALeft->SetItemIndex(0);
                    p.ACenter->SetItemIndex(0);
                    p.SetToolBtnClick();
                }},
        Earlier{"typed", [] { return TypedQuestion({"[Ответ]да"}, 0); },
                [](TAnswerPanels& p) { p.KbdEdit->setText(QStringLiteral("да")); }}),
    [](const ::testing::TestParamInfo<Earlier>& info) { return std::string(info.param.name); });

}  // namespace
