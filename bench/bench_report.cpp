// Opening the personal report: reading the result file, filling the window and its
// first paint, for a 2,000-question result against the same window on a result
// without questions. Goal: the large result within three times the empty one.

#include "common/Cp1251.h"
#include "common/ResultFiles.h"
#include "common/RtfWriter.h"
#include "common/Tbzip2.h"
#include "platform/Messages.h"
#include "report/Personal.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds a short RTF text: the given line at size 12, then SetBold(true) before a fixed line of
// answer options. Each question body and comment of the large result passes through here before
// Tbzip2 compression.
std::string Rich(const std::string& utf8) {
    RtfComposer c;
    c.SetSize(12);
    c.AddLine(utf8);
    c.SetBold(true);
    c.AddLine("Варианты ответа: первый, второй, третий, четвёртый.");
    return WriteRtf(c.Document());
}

// 2,000 questions in 40 sections of 50, with bodies, answers and comments.
PersonalResultFile LargeResult() {
    PersonalResultFile f;
    f.ExtendedProtocolAllowed = 1;
    f.ExamineeName = Utf8ToCp1251("Петров Пётр Петрович");
    f.TestTitle = Utf8ToCp1251("Итоговый тест по физике");
    f.Directory1 = Utf8ToCp1251("11-Б");
    f.Date = 46370;
    f.Time = 0.5;
    f.MinutesUsed = 90;
    // Each entry's values cycle with i. Possible runs 1, 2, 3, and the section changes every 50
    // entries, so i = 0..49 fall in "Раздел 1" and i = 1999 in "Раздел 40".
    for (int i = 0; i < 2000; ++i) {
        ResultFileEntry e;
        e.SourceId = i;
        e.Number = i + 1;
        e.Possible = 1 + i % 3;
        // Every fourth entry scores 0, the other odd ones full marks and the other even ones half:
        // i = 1 gives 2 of 2, i = 2 gives 1.5 of 3, i = 4 gives 0.
        e.Scored = i % 4 == 0 ? 0 : e.Possible * (i % 2 ? 1 : 0.5);
        e.Body = Tbzip2::Compress(Rich("Вопрос номер " + std::to_string(i + 1) +
                                       ": выберите верное утверждение о законах Ньютона."));
        e.GroupName = Utf8ToCp1251("Раздел " + std::to_string(i / 50 + 1));
        e.KindCode = 1 + i % 4;
        e.Answer = Utf8ToCp1251("второй\r\nтретий");
        e.SecondsSpent = 20 + i % 100;
        // The file's totals are summed from the entries, so header and entries agree.
        f.Scored += e.Scored;
        f.Possible += e.Possible;
        f.Entries.push_back(std::move(e));
    }
    f.AnsweredCount = 1900;
    f.Trailer.ShowGrades = 1;
    f.Trailer.ShowTestResult = 1;
    f.Trailer.ShowSectionResults = 1;
    f.Trailer.TestComment = Tbzip2::Compress(Rich("Тест сдан. Рекомендуется повторить раздел 3."));
    // s = 1, 4, ..., 40 gives 14 section comments, one for every third section.
    for (int s = 1; s <= 40; s += 3)
        f.Trailer.SectionComments.push_back(
            {Utf8ToCp1251("Раздел " + std::to_string(s)),
             Tbzip2::Compress(Rich("Комментарий к разделу " + std::to_string(s)))});
    return f;
}

PersonalResultFile EmptyResult() {
    // Starting from the large result keeps the header, trailer flags and test comment the same, so
    // the two benchmarks differ only in questions and section comments.
    PersonalResultFile f = LargeResult();
    f.Entries.clear();
    f.Scored = f.Possible = 0;
    f.Trailer.SectionComments.clear();
    return f;
}

void OpenReport(benchmark::State& state, const PersonalResultFile& file) {
    TempDir dir;
    // The file is written once, outside the timed loop; each iteration reads it again through a
    // new form.
    WriteWholeFile(dir.File("oneres.bin"), file.ToBytes());
    // MessageScript records messages the code shows; after the loop, any shown message marks the
    // benchmark as failed.
    MessageScript messages;
    // The canvas is allocated once, so its allocation is not timed.
    QImage canvas(968, 604, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A new form each iteration makes every pass load, fill and paint from scratch.
        TPersonalForm form;
        form.WorkFolder = dir.Path() + "/";
        form.CaptionFile = dir.File("spr.cf2");
        form.show();  // the show event loads the file and fills the window
        QPainter p(&canvas);
        form.render(&p);
        // Ending the painter before DoNotOptimize finishes the paint into the canvas bits, which
        // DoNotOptimize then keeps alive.
        p.end();
        benchmark::DoNotOptimize(canvas.bits());
    }
    if (!messages.Shown().empty())
        state.SkipWithError("the result file did not load");
}

void BM_OpenReport_2000Questions(benchmark::State& state) {
    // Being static, the file is built once per process, before OpenReport runs, so its 2,000
    // compressions are never timed.
    static const PersonalResultFile file = LargeResult();
    OpenReport(state, file);
}
BENCHMARK(BM_OpenReport_2000Questions)->Unit(benchmark::kMillisecond);

void BM_OpenReport_Empty(benchmark::State& state) {
    static const PersonalResultFile file = EmptyResult();
    OpenReport(state, file);
}
BENCHMARK(BM_OpenReport_Empty)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Runs without a display unless QT_QPA_PLATFORM already names a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication must exist before any widget. It also takes Qt's own options out of argc/argv
    // before benchmark::Initialize parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
