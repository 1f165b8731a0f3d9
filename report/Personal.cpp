/*
 * Shows one examinee's personal test result and exports it as protocols or to a word processor. On
 * the first show, LoadPersonalResult opens and parses the result file, builds a report, and fills
 * the labels, the section list with its total row, the pie chart, the question-kind counts and the
 * grades. It keeps the file, the report, the captions and the group comments, which the selection
 * handlers and exports read later, and FormClose drops them when the dialog finishes. Selecting a
 * row redraws the pie and comment pane for that section or for the whole test. FormResize places
 * the lower panel's boxes by hand, and FitColumns sizes the list's columns to their texts.
 */
#include "report/Personal.h"

#include "common/Cp1251.h"
#include "common/HandOff.h"
#include "common/NumFormat.h"
#include "common/Rtf.h"
#include "common/ui/RichView.h"
#include "common/ui/Themed.h"
#include "platform/DialogRules.h"
#include "platform/Help.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"
#include "report/LumbraFailure.h"
#include "report/OdfWord.h"
#include "report/WordExport.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QPainter>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Design widths of the list's columns; the section column never gets narrower than
// kMinSectionColumn when the numbers need room.
constexpr int kColumnWidths[8] = {40, 400, 80, 80, 80, 80, 60, 100};
// Used as the lower bound of the clamp in FitColumns, so the section column keeps this width even
// when the viewport leaves less room and the columns then get wider than the viewport.
constexpr int kMinSectionColumn = 200;

// Every string of the report is CP1251 bytes and passes through here before it reaches a widget.
QString Q(const std::string& cp1251) {
    return FromCp1251(cp1251);
}

// The reverse of Q, by way of UTF-8; used on the comment pane's text before it is typed into the
// word export.
std::string Cp(const QString& text) {
    return Utf8ToCp1251(text.toStdString());
}

// Colours of the wrong and right pie slices; blue is also Label1's text colour.
const QColor kBlue(0, 0, 255);   // clBlue
const QColor kLime(0, 255, 0);   // clLime

// GroupBox3's title follows what its pane shows: the fixed note, the test comment or a section's
// comment.
const QString kNoteCaption = QStringLiteral("Примечание");
const QString kTestResultCaption = QStringLiteral("Результат теста");
const QString kSectionResultCaption = QStringLiteral("Результат по разделу (теме)");

// Restores the normal cursor however the export ends.
class WaitCursor {
public:
    // One instance lives for each protocol export, so the cursor is restored on every return and
    // on an exception alike; copying is removed so the restore happens exactly once.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The mark of the total row in the list: a small sum sign.
QIcon TotalRowIcon() {
    // A 16x16 transparent pixmap with a five-point polyline in dark blue; LoadPersonalResult puts
    // it on the list's last row.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 1.6));
    const QPointF sigma[] = {{12, 3}, {4, 3}, {8.5, 8}, {4, 13}, {12, 13}};
    p.drawPolyline(sigma, 5);
    return QIcon(pm);
}

// Plain text keeps a name or caption from the result file from being taken as rich text by the
// label's automatic detection.
QLabel* MakeLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A comment that is not valid RTF leaves the view empty and is logged, rather than ending the load
// or the row change that asked for it.
void LoadRich(RichView* view, const std::string& bytes) {
    try {
        view->LoadRtf(bytes);
    } catch (const RtfError& e) {
        qCWarning(lcLumbra) << "comment shown empty:" << e.what();
        view->Clear();
    }
}

// Rewinds first, since callers may already have read the stream. The buffer takes the stream's
// size and is cut to what Read returned: a stream of 10 bytes that yields 7 gives a 7-byte string.
// An empty stream skips Read altogether.
std::string ReadAll(TStream& s) {
    s.Seek(0);
    std::string bytes(static_cast<size_t>(s.Size()), '\0');
    const size_t n = bytes.empty() ? 0 : s.Read(bytes.data(), bytes.size());
    bytes.resize(n);
    return bytes;
}

}  // namespace

// Builds the whole dialog; the bold font set here is inherited by every child widget that does not
// set its own.
TPersonalForm::TPersonalForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Результаты тестирования (персонально)"));
    resize(968, 604);
    QFont f = font();
    f.setBold(true);
    setFont(f);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);

    // Top: title, examinee and reference values; the chart on the right.
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    // The title from the report can be long, so it wraps; LoadPersonalResult also puts it in the
    // tooltip.
    Label26 = MakeLabel(QString(), this);
    Label26->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label26->setWordWrap(true);
    left->addWidget(Label26);
    auto* refs = new QGridLayout;
    refs->setHorizontalSpacing(8);
    Label6 = MakeLabel(QStringLiteral("Фамилия, Имя, Отчество:"), this);
    Label18 = MakeLabel(QString(), this);
    Label4 = MakeLabel(QStringLiteral("Справочник №1:"), this);
    Label16 = MakeLabel(QString(), this);
    Label5 = MakeLabel(QStringLiteral("Справочник №2:"), this);
    Label17 = MakeLabel(QString(), this);
    Label27 = MakeLabel(QStringLiteral("Справочник №3:"), this);
    Label28 = MakeLabel(QString(), this);
    // Caption and value pairs go into a two-column grid with the values in dark blue.
    // LoadPersonalResult replaces the three directory captions with those from the caption file.
    QLabel* pairs[4][2] = {
        {Label6, Label18}, {Label4, Label16}, {Label5, Label17}, {Label27, Label28}};
    for (int i = 0; i < 4; ++i) {
        refs->addWidget(pairs[i][0], i, 0);
        refs->addWidget(pairs[i][1], i, 1);
        pairs[i][1]->setStyleSheet(QStringLiteral("color: #000080"));
    }
    refs->setColumnStretch(1, 1);
    left->addLayout(refs);
    left->addStretch(1);
    top->addLayout(left, 1);

    // The pie fills 0.9 of the chart, with the legend below it in a smaller font. ShowPie rewrites
    // the legend labels each time the slices change.
    auto* chart = new QChart;
    chart->setTitle(QString());
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setVisible(true);
    QFont legendFont = chart->legend()->font();
    legendFont.setPointSizeF(legendFont.pointSizeF() * 0.85);
    chart->legend()->setFont(legendFont);
    Series1 = new QPieSeries(chart);
    Series1->setPieSize(0.9);
    chart->addSeries(Series1);
    Chart1 = new QChartView(chart, this);
    Chart1->setRenderHint(QPainter::Antialiasing);
    // A chart view squeezed to no height draws nothing.
    Chart1->setMinimumSize(380, 190);
    Chart1->setMaximumWidth(380);
    top->addWidget(Chart1);
    root->addLayout(top);

    // Centre: one row per section and the total row.
    lv = new TXPListView(this);
    lv->AddColumn(QStringLiteral("№"), kColumnWidths[0]);
    lv->AddColumn(QStringLiteral("Группа вопросов (раздел, тема, дидактическая единица)"),
                  kColumnWidths[1]);
    int column = 2;
    for (const char* c : {"Кол. вопр.", "Кол. прав.", "Всего баллов", "Кол. баллов"})
        lv->AddColumn(QString::fromUtf8(c), kColumnWidths[column++]);
    lv->AddColumn(QStringLiteral("Процент"), kColumnWidths[6]);
    lv->AddColumn(QStringLiteral("Оценка"), kColumnWidths[7]);
    lv->setAllColumnsShowFocus(true);
    root->addWidget(lv, 1);

    // Lower panel: kind counts and percent, the result pane, the grades.
    Panel6 = new QWidget(this);
    Panel6->setFixedHeight(196);
    GroupBox2 = new TXPGroupBox(QStringLiteral("Структура вопросов в тесте"), Panel6);
    {
        auto* g = new QGridLayout(GroupBox2);
        g->setContentsMargins(10, 18, 10, 6);
        g->setVerticalSpacing(2);
        Label7 = MakeLabel(QStringLiteral("Закрытая - "), GroupBox2);
        Label8 = MakeLabel(QStringLiteral("Открытая -"), GroupBox2);
        Label9 = MakeLabel(QStringLiteral("На соответствие -"), GroupBox2);
        Label10 = MakeLabel(QStringLiteral("На упорядочение -"), GroupBox2);
        Label11 = MakeLabel(QStringLiteral("0"), GroupBox2);
        Label12 = MakeLabel(QStringLiteral("0"), GroupBox2);
        Label13 = MakeLabel(QStringLiteral("0"), GroupBox2);
        Label14 = MakeLabel(QStringLiteral("0"), GroupBox2);
        QLabel* rows[4][2] = {
            {Label7, Label11}, {Label8, Label12}, {Label9, Label13}, {Label10, Label14}};
        for (int i = 0; i < 4; ++i) {
            g->addWidget(rows[i][0], i, 0);
            g->addWidget(rows[i][1], i, 1);
        }
        g->setColumnStretch(1, 1);
    }
    XPGroupBox1 = new TXPGroupBox(QStringLiteral("Процент набранных баллов"), Panel6);
    {
        auto* g = new QVBoxLayout(XPGroupBox1);
        g->setContentsMargins(10, 18, 10, 6);
        PercentLabel = MakeLabel(QStringLiteral("%"), XPGroupBox1);
        PercentLabel->setAlignment(Qt::AlignCenter);
        QFont pf = PercentLabel->font();
        pf.setPointSizeF(pf.pointSizeF() * 1.6);
        PercentLabel->setFont(pf);
        PercentLabel->setStyleSheet(QStringLiteral("color: #0000ff"));
        g->addWidget(PercentLabel);
    }
    // This box holds either the fixed note Label15 or the rich pane ROResult. ShowNote,
    // ShowTestComment and ShowSelectedRow keep exactly one of them shown.
    GroupBox3 = new TXPGroupBox(kNoteCaption, Panel6);
    {
        auto* g = new QVBoxLayout(GroupBox3);
        g->setContentsMargins(8, 18, 8, 6);
        Label15 = MakeLabel(QStringLiteral("Вопросы, оставленные без ответа,\n"
                                           "считаются неправильными\n"
                                           "и при подсчете баллов\n"
                                           "не учитываются."),
                            GroupBox3);
        Label15->setStyleSheet(QStringLiteral("color: #008000"));
        Label15->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // It takes focus only on a click, and eventFilter then hands the focus back to the list.
        ROResult = new RichView(GroupBox3);
        ROResult->setFocusPolicy(Qt::ClickFocus);
        ROResult->hide();
        g->addWidget(Label15);
        g->addWidget(ROResult);
    }
    GroupBox4 = new TXPGroupBox(QStringLiteral("Уровень Ваших знаний составляет:"), Panel6);
    {
        auto* g = new QGridLayout(GroupBox4);
        g->setContentsMargins(10, 18, 10, 6);
        g->setVerticalSpacing(2);
        Label1 = MakeLabel(QStringLiteral("по пятибалльной шкале:"), GroupBox4);
        Label2 = MakeLabel(QStringLiteral("по десятибалльной шкале:"), GroupBox4);
        Label3 = MakeLabel(QStringLiteral("по двадцатибалльной шкале:"), GroupBox4);
        Label24 = MakeLabel(QStringLiteral("по стобалльной шкале:"), GroupBox4);
        Label19 = MakeLabel(QStringLiteral("Общая оценка: "), GroupBox4);
        Label20 = MakeLabel(QStringLiteral("0"), GroupBox4);
        Label21 = MakeLabel(QStringLiteral("0"), GroupBox4);
        Label22 = MakeLabel(QStringLiteral("0"), GroupBox4);
        Label25 = MakeLabel(QStringLiteral("0"), GroupBox4);
        // The grade word in red; it is filled only when the report carries one.
        Label23 = MakeLabel(QString(), GroupBox4);
        Label23->setStyleSheet(QStringLiteral("color: #ff0000"));
        QLabel* rows[4][2] = {
            {Label1, Label20}, {Label2, Label21}, {Label3, Label22}, {Label24, Label25}};
        for (int i = 0; i < 4; ++i) {
            g->addWidget(rows[i][0], i, 0);
            g->addWidget(rows[i][1], i, 1);
        }
        // The grade word is long: its row spans the box.
        auto* word = new QHBoxLayout;
        word->addWidget(Label19);
        word->addWidget(Label23, 1);
        g->addLayout(word, 4, 0, 1, 2);
        g->setColumnStretch(1, 1);
    }
    // Lets eventFilter rerun FormResize whenever the panel's size changes.
    Panel6->installEventFilter(this);
    root->addWidget(Panel6);

    // Bottom: the exports, help and close.
    auto* bottom = new QHBoxLayout;
    Button3 = new QPushButton(QStringLiteral("Общий протокол"), this);
    // Read into the view's OnlyWrong at each export, so toggling it affects the next export
    // without a reload.
    Box = new TXPCheckBox(QStringLiteral("Только неверные ответы"), this);
    Button4 = new QPushButton(QStringLiteral("Расширенный протокол"), this);
    Button1 = new QPushButton(QStringLiteral("Помощь"), this);
    Button5 = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton* b : {Button3, Button4, Button1, Button5})
        b->setMinimumWidth(120);
    // Nothing here is accepted: Return runs only a button that has the focus.
    SetDefaultButton(*this, nullptr);
    bottom->addWidget(Button3);
    bottom->addWidget(Box);
    bottom->addWidget(Button4);
    bottom->addStretch(1);
    bottom->addWidget(Button1);
    bottom->addWidget(Button5);
    root->addLayout(bottom);

    // Hidden rich edits the exports work with.
    RO = new RichView(this);
    ROR = new RichView(this);
    ROMainResult = new RichView(this);
    for (RichView* r : {RO, ROR, ROMainResult})
        r->hide();

    // F5 and F6 mirror the general and extended protocol buttons, and Ctrl+W runs the word export.
    // The window context makes them fire wherever the focus is in the dialog.
    Action1 = new QAction(this);
    Action1->setShortcut(QKeySequence(Qt::Key_F5));
    Action2 = new QAction(this);
    Action2->setShortcut(QKeySequence(Qt::Key_F6));
    Action3 = new QAction(this);
    Action3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    for (QAction* a : {Action1, Action2, Action3}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }

    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Close rejects; finished, which every way of closing emits, then runs FormClose.
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);
    connect(Action1, &QAction::triggered, this, [this] { Action1Execute(); });
    connect(Action2, &QAction::triggered, this, [this] { Action2Execute(); });
    connect(Action3, &QAction::triggered, this, [this] { Action3Execute(); });
    connect(this, &QDialog::finished, this, [this] { FormClose(); });
    // The list's viewport gives the mouse clicks, the list itself the key releases, and the pane's
    // viewport the clicks that send the focus back.
    lv->viewport()->installEventFilter(this);
    lv->installEventFilter(this);
    ROResult->viewport()->installEventFilter(this);
}

TPersonalForm::~TPersonalForm() = default;

// Copies the stream's whole contents into a new group result owned by GroupResults; ReadAll
// rewinds the stream itself.
void TPersonalForm::AddGroupResult(TStream& stream, const std::string& name) {
    auto item = std::make_unique<TGroupResult>();
    item->GroupName = name;
    item->Text.Data() = ReadAll(stream);
    GroupResults.push_back(std::move(item));
}

// A value of 1 reads the chosen ResultFile, and any other value reads the handoff file in the work
// folder. The report is dropped before the attempt, so on failure ShowSelectedRow and the exports
// find none and return, while the labels keep their earlier texts.
void TPersonalForm::LoadPersonalResult(int useResultFile) {
    UseResultFile = static_cast<uint8_t>(useResultFile);
    const std::string path = useResultFile == 1 ? ResultFile : WorkFolder + handoff::kPersonalResultFile;
    // Read and write access, as the file has always been opened: a result that
    // another program holds or that is read-only is not shown.
    report_.reset();
    // Parsed into a local first, so file_ is replaced only after the read and parse have
    // succeeded.
    PersonalResultFile file;
    try {
        // The stream stays open after reading: ExportProtocol requires it, and an extended export
        // from a chosen result file closes it.
        ResultStream = std::make_unique<TFileStream>(path, FileMode::ReadWrite);
        file = ReadPersonalResultFile(ReadAll(*ResultStream));
    } catch (const std::exception& e) {
        qCWarning(lcLumbra) << "result file" << QString::fromLocal8Bit(path.c_str())
                            << "not loaded:" << e.what();
        ResultStream.reset();
        ShowPlainMessage(QStringLiteral("Ошибка при открытии файлов базы данных."));
        return;
    }

    // Only Label1 is turned blue; Labels 2 and 3 go back to the dialog's palette, so a reload
    // clears any colour set earlier.
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, kBlue);
    Label1->setPalette(blue);
    for (QLabel* l : {Label2, Label3})
        l->setPalette(palette());
    // Emptied before the report's group comments are copied in below, so a reload does not leave
    // earlier sections behind to be found by name.
    GroupResults.clear();

    captions_ = ReadLayoutCaptions(CaptionFile);
    QLabel* captionLabels[3] = {Label4, Label5, Label27};
    lv->clear();

    file_ = std::move(file);
    report_ = BuildPersonalReport(file_);
    const PersonalReport& r = *report_;
    TotalMax = r.TotalMax;
    TotalScored = r.TotalScored;
    QuestionTotal = r.QuestionTotal;
    CorrectTotal = r.CorrectTotal;

    Button4->setEnabled(r.ExtendedProtocolAllowed);
    Label18->setText(Q(r.ExamineeName));
    TestName = r.TestName;
    QLabel* valueLabels[3] = {Label16, Label17, Label28};
    // Each of the three directory values gets its value label and a caption chosen from the
    // caption file.
    const std::array<std::string, 3> refCaptions = ReferenceCaptions(captions_, r.Directory);
    for (size_t i = 0; i < 3; ++i) {
        valueLabels[i]->setText(Q(r.Directory[i]));
        captionLabels[i]->setText(Q(refCaptions[i]));
    }
    // Each line feed and carriage return pair becomes a single line feed before the title is
    // shown.
    const QString title = Q(r.Title).replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    Label26->setText(title);
    Label26->setToolTip(title);

    const QIcon totalIcon = TotalRowIcon();
    // List rows follow the report's rows one for one, which ShowSelectedRow relies on. SubItems
    // fill columns 1 to 7, so a row with 9 sub-items shows only the first 7. The last row gets the
    // sum icon as the total row.
    for (size_t i = 0; i < r.Rows.size(); ++i) {
        const ReportRow& row = r.Rows[i];
        auto* item = new QTreeWidgetItem(lv);
        item->setText(0, Q(row.Caption));
        for (size_t k = 0; k < row.SubItems.size() && k + 1 < 8; ++k)
            item->setText(static_cast<int>(k + 1), Q(row.SubItems[k]));
        for (int c = 2; c < 8; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        if (i + 1 == r.Rows.size())
            item->setIcon(0, totalIcon);
    }

    // Run after filling, because the number columns are sized to the texts just set.
    FitColumns();

    ShowGrades = r.ShowGrades;
    ShowTestResult = r.ShowTestResult;
    ShowSectionResults = r.ShowSectionResults;
    mainResult_.clear();
    // The test comment goes to both the visible pane and the hidden view, and mainResult_ keeps it
    // for ShowTestComment and the exports. Without a comment, mainResult_ stays empty.
    if (!r.TestComment.empty()) {
        LoadRich(ROResult, r.TestComment);
        mainResult_ = r.TestComment;
        LoadRich(ROMainResult, mainResult_);
    }
    // Copies each group comment out of the report into GroupResults. ShowSelectedRow looks these
    // up by section name, and the exports see them through the view.
    for (const auto& g : r.GroupResults) {
        g->Text.Seek(0);
        AddGroupResult(g->Text, g->GroupName);
    }

    // A flag of exactly 1 shows the test comment; any other value shows the fixed note.
    if (ShowTestResult == 1)
        ShowTestComment();
    else
        ShowNote();
    // FormResize must follow, because GroupBox3's width depends on whether GroupBox4 is visible.
    GroupBox4->setVisible(ShowGrades == 1);
    FormResize();

    ShowPie(TotalMax, TotalScored);
    // The kind counts are read at indices 3, 1, 2 and 4 into Labels 11 to 14, beside the captions
    // of Labels 7 to 10 in that order.
    Label11->setText(QString::number(r.KindCount[3]));
    Label12->setText(QString::number(r.KindCount[1]));
    Label13->setText(QString::number(r.KindCount[2]));
    Label14->setText(QString::number(r.KindCount[4]));

    // Without grades, these labels keep their earlier texts.
    if (r.Grades) {
        Label20->setText(Q(r.Grades->Five));
        Label21->setText(Q(r.Grades->Ten));
        Label22->setText(Q(r.Grades->Twenty));
        Label25->setText(Q(r.Grades->Hundred));
        PercentLabel->setText(Q(r.Grades->Percent));
        if (r.Grades->Word)
            Label23->setText(Q(*r.Grades->Word));
    }
}

// The wrong slice is max minus scored and the right slice is scored. With max 20 and scored 15,
// the slices are 5 and 15, and the wrong slice's legend reads its label, 5 as formatted by
// FormatGeneral, and 5*100/20 = 25 through FormatFixed2.
void TPersonalForm::ShowPie(double max, double scored) {
    Series1->clear();
    QPieSlice* wrong = Series1->append(QStringLiteral("Неправильно"), max - scored);
    QPieSlice* right = Series1->append(QStringLiteral("Правильно"), scored);
    wrong->setColor(kBlue);
    right->setColor(kLime);
    // A slice's outline runs from the centre to its edges: for an empty slice, and
    // for the whole pie beside it, that is a lone white hairline across the colour.
    if (max - scored == 0 || scored == 0)
        for (QPieSlice* slice : {wrong, right})
            slice->setPen(QPen(Qt::NoPen));
    // The legend shows each value and its share of the whole.
    const double sum = Series1->sum();
    // Markers exist only after the slices are appended, so labels are set here; with a zero sum
    // they carry no share.
    for (QLegendMarker* m : Chart1->chart()->legend()->markers(Series1)) {
        auto* pm = qobject_cast<QPieLegendMarker*>(m);
        if (!pm || !pm->slice())
            continue;
        const double v = pm->slice()->value();
        QString text = pm->slice()->label() + QLatin1Char(' ') +
                       QString::fromStdString(FormatGeneral(v));
        if (sum != 0)
            text += QStringLiteral(" (") + QString::fromStdString(FormatFixed2(v * 100 / sum)) +
                    QStringLiteral("%)");
        pm->setLabel(text);
    }
}

// Shows the fixed note in place of the rich pane.
void TPersonalForm::ShowNote() {
    Label15->show();
    ROResult->hide();
    GroupBox3->setTitle(kNoteCaption);
}

// Reloads the pane from mainResult_ each time, because ShowSelectedRow may have put a section's
// comment there.
void TPersonalForm::ShowTestComment() {
    Label15->hide();
    LoadRich(ROResult, mainResult_);
    ROResult->show();
    GroupBox3->setTitle(kTestResultCaption);
}

// Runs once, from the first showEvent, and loads the handoff file (argument 0).
void TPersonalForm::FormShow() {
    LoadPersonalResult(0);
    FormResize();
    // The keyboard starts on the section list: the arrows walk its rows.
    lv->setFocus(Qt::ActiveWindowFocusReason);
}

// GroupBox2 sits top left at 220x112, and XPGroupBox1 fills below it from y 116. GroupBox4 is 350
// wide and sits 12 from the right edge when visible. GroupBox3 fills from x 232 to 8 short of
// GroupBox4, or of the panel's edge. With a panel 900 wide, GroupBox4 is at 538 and GroupBox3 is
// 298 wide. isVisibleTo lets this work before the dialog is shown.
void TPersonalForm::FormResize() {
    const int w = Panel6->width();
    const int h = Panel6->height();
    const int leftW = 220;
    GroupBox2->setGeometry(4, 0, leftW, 112);
    XPGroupBox1->setGeometry(4, 116, leftW, h - 116);
    GroupBox4->resize(350, h);
    if (GroupBox4->isVisibleTo(this))
        GroupBox4->move(w - GroupBox4->width() - 12, 0);
    const int gb3Left = leftW + 12;
    const int right = GroupBox4->isVisibleTo(this) ? GroupBox4->x() : w;
    GroupBox3->setGeometry(gb3Left, 0, std::max(0, right - gb3Left - 8), h);
    Panel6->update();
    FitColumns();
}

// The design widths suit narrow bitmap fonts; with the fonts here "100.00%" or
// "Всего баллов" would be cut short. The number columns grow to their texts and
// captions, and the section column gives up the room while the list stays as wide
// as its window. The section column's own caption is not to be cut either
// ("... дидактическая единиц" reads as a different word): while it lacks room,
// the number columns give up what they hold beyond their own needs, the last
// first.
void TPersonalForm::FitColumns() {
    // pad adds the frame margins and 8 pixels of slack to each measured cell text.
    const QFontMetrics itemFm(lv->font());
    const int pad = 2 * lv->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lv) + 8;
    std::array<int, 8> need{};
    std::array<int, 8> width{};
    // Column 0 keeps its design width and counts toward what the fixed columns use.
    int numbers = kColumnWidths[0];
    for (size_t c = 2; c < 8; ++c) {
        const int column = static_cast<int>(c);
        int w = lv->header()->sectionSizeHint(column);
        // A column's need is the larger of its header hint and every row's text plus pad; its
        // width never drops below its design width.
        for (int row = 0; row < lv->topLevelItemCount(); ++row)
            w = std::max(w, itemFm.horizontalAdvance(lv->topLevelItem(row)->text(column)) + pad);
        need[c] = w;
        width[c] = std::max(kColumnWidths[c], w);
        numbers += width[c];
    }
    const int caption = lv->header()->sectionSizeHint(1);
    // For example, a viewport of 900 with fixed columns totalling 560 leaves room 340. With a
    // caption hint of 380, column 7 at 110 needing 100 gives 10, column 6 with no spare gives 0,
    // and column 5 at 80 needing 60 gives 20, for room 370. The loop ends once room reaches the
    // caption or column 2 has given.
    int room = lv->viewport()->width() - numbers;
    for (size_t c = 7; c >= 2 && room < caption; --c) {
        const int give = std::min(width[c] - need[c], caption - room);
        width[c] -= give;
        room += give;
    }
    for (size_t c = 2; c < 8; ++c)
        lv->setColumnWidth(static_cast<int>(c), width[c]);
    // The section column takes the room left, but no less than kMinSectionColumn and no more than
    // the larger of its design width and its caption: 370 stays 370 here.
    lv->setColumnWidth(1, std::clamp(room, kMinSectionColumn, std::max(kColumnWidths[1], caption)));
}

// Releases the loaded state and closes the result file when the dialog finishes.
void TPersonalForm::FormClose() {
    GroupResults.clear();
    ResultStream.reset();
    report_.reset();
    file_ = PersonalResultFile{};
}

// With no selection, or on the last (total) row, the pie shows the whole test. When both flags are
// 1, the test comment is shown last and stays.
void TPersonalForm::ShowSelectedRow() {
    QTreeWidgetItem* item = lv->currentItem();
    const int count = lv->topLevelItemCount();
    const bool selected = item && item->isSelected();
    if (!selected || lv->indexOfTopLevelItem(item) == count - 1) {
        ShowPie(TotalMax, TotalScored);
        if (ShowSectionResults == 1)
            ShowNote();
        if (ShowTestResult == 1)
            ShowTestComment();
        return;
    }
    // The row of the loaded result, not the texts of the list: a section name
    // with a byte that has no character still finds its comment.
    const int index = lv->indexOfTopLevelItem(item);
    if (!report_ || index < 0 || static_cast<size_t>(index) >= report_->Rows.size())
        return;
    const ReportRow& row = report_->Rows[static_cast<size_t>(index)];
    // The pie takes this row's cells 3 and 4 as read by CellNumber. A section without a comment of
    // its own leaves the note shown.
    ShowPie(CellNumber(row.SubItem(3)), CellNumber(row.SubItem(4)));
    if (ShowSectionResults != 1)
        return;
    ShowNote();
    if (const TGroupResult* g = FindGroupResult(GroupResults, row.SubItem(0))) {
        LoadRich(ROResult, g->Text.Data());
        Label15->hide();
        ROResult->show();
        GroupBox3->setTitle(kSectionResultCaption);
    }
}

// A click and a double click both just refresh from the current row.
void TPersonalForm::lvClick() {
    ShowSelectedRow();
}

void TPersonalForm::lvDblClick() {
    ShowSelectedRow();
}

// Only navigation keys matter; on release, the list has already moved its current item.
void TPersonalForm::lvKeyUp(int key) {
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        ShowSelectedRow();
        break;
    default:
        break;
    }
}

void TPersonalForm::Button1Click() {
    // The help file belongs to the test editor; without it nothing opens.
    OpenHelpFile(ProgramFolder() + "vorlend.chm", "/html/19ss3.htm");
}

// Without a report the view is empty. The view points at this form's GroupResults, so it must not
// be used after FormClose clears them. OnlyWrong is read from the checkbox at this moment.
ProtocolView TPersonalForm::CollectProtocolView() const {
    if (!report_)
        return ProtocolView{};
    ProtocolView v = ReportProtocolView(*report_, captions_);
    v.GroupResults = &GroupResults;
    v.MainResult = mainResult_;
    v.OnlyWrong = Box->isChecked();
    return v;
}

// An extended value of 1 writes the extended protocol from the loaded file, and any other value
// the general one. When the result came from a chosen file, an extended export closes the stream,
// and later exports then return early until a reload. Every call in this file passes tempAndOpen
// as 1, so the protocol always goes to a temporary .doc that is then opened.
void TPersonalForm::ExportProtocol(int extended, int tempAndOpen, const std::string& outPath) {
    WaitCursor wait;
    try {
        if (!ResultStream || !report_)
            return;
        const ProtocolView view = CollectProtocolView();
        TProtocolWriter writer(view);
        const std::string out = extended == 1 ? writer.Extended(file_) : writer.General();
        if (extended == 1 && UseResultFile == 1)
            ResultStream.reset();
        const bool temp = extended != 1 || tempAndOpen == 1;
        const std::string path = temp ? LastingTempFileName(".doc") : outPath;
        try {
            // The examinee's name, answers and grade: the owner's alone.
            WriteWholeFile(path, out, Durability::Lasting, FileAccess::OwnerOnly);
        } catch (const StreamError& e) {
            // Nothing half-written is left and nothing empty is handed on.
            qCWarning(lcLumbra) << "protocol not saved to" << QString::fromLocal8Bit(path.c_str())
                                << ":" << e.what();
            // Only a temporary file is removed; a path given by the caller is left alone.
            if (temp)
                std::remove(path.c_str());
            return;
        }
        // The file stays for the application that opens it; a later call of the
        // library removes it (TempProtocols.h).
        if (temp && !OpenDocument(path))
            // Our own message, so it carries the program's title, as the others do.
            ShowMessage(this, QApplication::applicationName(),
                        QStringLiteral("Не удалось запустить приложение для просмотра протокола.\n"
                                       "Протокол сохранен в файле:\n") +
                            QString::fromLocal8Bit(path.c_str()),
                        QMessageBox::Warning);
    } catch (const std::exception& e) {
        // Any other failure ends the export with a log line, and the wait cursor still comes back.
        qCWarning(lcLumbra) << "protocol export ended early:" << e.what();
    }
}

// Same as F5.
void TPersonalForm::Button3Click() {
    ExportProtocol(0, 1, std::string());
}

// Same as F6.
void TPersonalForm::Button4Click() {
    ExportProtocol(1, 1, std::string());
}

void TPersonalForm::Action1Execute() {
    ExportProtocol(0, 1, std::string());
}

void TPersonalForm::Action2Execute() {
    ExportProtocol(1, 1, std::string());
}

// Ctrl+W runs the word export.
void TPersonalForm::Action3Execute() {
    Button2Click();
}

void TPersonalForm::Button2Click() {
    // The file maker writes each package to a temporary .odt readable by its owner only, and
    // removes it and rethrows if writing fails. The opener hands the path to the desktop.
    TOdfWordApplication word(
        [](const std::string& package) {
            const std::string path = LastingTempFileName(".odt");
            try {
                WriteWholeFile(path, package, Durability::Lasting, FileAccess::OwnerOnly);
            } catch (...) {
                std::remove(path.c_str());
                throw;
            }
            return path;
        },
        [](const std::string& path) { return OpenDocument(path); });
    // Each export starts the word processor anew, so its window is made visible.
    word.Visible(true);
    try {
        // The pane's current text goes along with the view, whether that is the test comment or
        // the comment of the selected section.
        TypeGeneralProtocol(CollectProtocolView(), Cp(ROResult->PlainText()), word);
    } catch (const std::exception& e) {
        // What was typed so far still goes to the word processor.
        ReportLumbraFailure(this, QStringLiteral("word export ended early"),
                            LumbraFailure(e).Within(QStringLiteral(
                                "Протокол передан в текстовый процессор не полностью.")));
    }
    // Publish runs even after a failed typing, so a partial document still reaches the user.
    if (!word.Publish()) {
        // As with the protocols, a document no application took is kept, and
        // the user is told where.
        QString text = QStringLiteral("Невозможно запустить приложение");
        for (const std::string& kept : word.Unopened())
            text += QStringLiteral("\nДокумент сохранен в файле:\n") +
                    QString::fromLocal8Bit(kept.c_str());
        ShowMessage(this, QStringLiteral("Ошибка"), text, QMessageBox::Critical);
    }
}

// FormShow runs only on the first show; later shows keep the loaded result.
void TPersonalForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

// Keeps the lower panel's manual layout and the column widths in step with the window.
void TPersonalForm::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FormResize();
}

// The filter runs before the list handles an event, so clicks are queued to run after the list has
// updated its current item and selection. Returning the base result lets every event go on to its
// target.
bool TPersonalForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Panel6 && e->type() == QEvent::Resize) {
        FormResize();
    } else if (watched == lv->viewport()) {
        if (e->type() == QEvent::MouseButtonRelease)
            QMetaObject::invokeMethod(this, [this] { lvClick(); }, Qt::QueuedConnection);
        else if (e->type() == QEvent::MouseButtonDblClick)
            QMetaObject::invokeMethod(this, [this] { lvDblClick(); }, Qt::QueuedConnection);
    } else if (watched == lv && e->type() == QEvent::KeyRelease) {
        lvKeyUp(static_cast<QKeyEvent*>(e)->key());
    } else if (watched == ROResult->viewport() &&
               (e->type() == QEvent::MouseButtonPress ||
                e->type() == QEvent::MouseButtonRelease)) {
        // The pane only shows text: the keyboard stays with the list.
        QMetaObject::invokeMethod(lv, [this] { lv->setFocus(); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, e);
}
