// Live rescoring of a 256-variant choice question, one click at a time,
// through the answer panel (mouse press, mark rules, store, score, repaint
// request) and through the scoring routine alone.

#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "testing/core/Scoring.h"
#include "testing/ui/AnswerPanels.h"
#include "testing/ui/AnswerPanelsLists.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kVariants = 256;

Question BigChoice() {
    TMemoryStream s;
    s.WriteInt(kVariants);
    for (int i = 0; i < kVariants; ++i) {
        s.WriteString(Utf8ToCp1251("Вариант ответа номер " + std::to_string(i)));
        s.WriteByte(i % 2 == 0 ? 1 : 0);
    }
    s.WriteInt(2);  // AllowedWrong
    s.WriteInt(kVariants);
    s.WriteInt(kVariants / 2);
    Question q;
    q.KindCode = kKindChoice;
    q.KindTag = "variant.dll";
    q.AnswerData = s.Data();
    q.AllowedWrong = 2;
    q.CorrectCount = kVariants / 2;
    q.VariantsShown = kVariants;
    q.MaxPoints = 10;
    q.UserAnswer.assign(kVariants, '\0');
    return q;
}

// A mouse click on a visible line of the variant list.
void BM_PanelMouseClick(benchmark::State& state) {
    TAnswerPanels panels;
    panels.resize(700, 500);
    panels.show();
    Question q = BigChoice();
    TestSession s;
    panels.ShowQuestion(q, s, false);
    TAnswerListBox* box = panels.VariantBox;
    const QPoint at = box->visualItemRect(box->item(3)).center();
    for (auto _ : state) {
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at);
        benchmark::DoNotOptimize(q.Earned);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PanelMouseClick)->Unit(benchmark::kMicrosecond);

// Space on the focused line, the focus walking over all 256 lines.
void BM_PanelSpaceKey(benchmark::State& state) {
    TAnswerPanels panels;
    panels.resize(700, 500);
    panels.show();
    Question q = BigChoice();
    TestSession s;
    panels.ShowQuestion(q, s, false);
    TAnswerListBox* box = panels.VariantBox;
    int row = 0;
    for (auto _ : state) {
        box->setCurrentRow(row, QItemSelectionModel::NoUpdate);
        QTest::keyClick(box, Qt::Key_Space);
        row = (row + state.range(0)) % kVariants;
        benchmark::DoNotOptimize(q.Earned);
    }
    state.SetItemsProcessed(state.iterations());
}
// Arg 0: the same line each time; arg 1: the focus walks (and the list scrolls).
BENCHMARK(BM_PanelSpaceKey)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Only the focus walking, to tell its cost from that of the click.
void BM_PanelFocusWalkOnly(benchmark::State& state) {
    TAnswerPanels panels;
    panels.resize(700, 500);
    panels.show();
    Question q = BigChoice();
    TestSession s;
    panels.ShowQuestion(q, s, false);
    TAnswerListBox* box = panels.VariantBox;
    int row = 0;
    for (auto _ : state) {
        box->setCurrentRow(row, QItemSelectionModel::NoUpdate);
        if (state.range(0))
            QCoreApplication::processEvents();
        row = (row + 1) % kVariants;
    }
}
// Arg 1: with the pending layout and repaint run each time.
BENCHMARK(BM_PanelFocusWalkOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The mark rules, store and score alone, for comparison.
void BM_CoreClickOnly(benchmark::State& state) {
    Question q = BigChoice();
    std::vector<uint8_t> marks(kVariants, 0);
    int row = 0;
    for (auto _ : state) {
        ClickChoiceVariant(q, marks, row);
        row = (row + 1) % kVariants;
        benchmark::DoNotOptimize(q.Earned);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoreClickOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
