#pragma once
// The personal report window: one examinee's result of one test with its
// sections, chart, grades and comments, and the exports of its protocols.

#include "common/Results.h"
#include "common/comtypes.h"
#include "report/PersonalReport.h"
#include "report/Protocol.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QChartView;
class QLabel;
class QPieSeries;
class QPushButton;
class RichView;
class TXPCheckBox;
class TXPGroupBox;
class TXPListView;

class TPersonalForm : public QDialog {
    Q_OBJECT
public:
    explicit TPersonalForm(QWidget* parent = nullptr);
    ~TPersonalForm() override;

    // Paths are local 8-bit file names; texts code-page-1251 bytes.
    uint8_t UseResultFile = 0;
    std::string CaptionFile;
    std::string ResultFile;
    std::string WorkFolder;  // ends with '/'
    std::string TestName;
    uint8_t ShowGrades = 0;
    uint8_t ShowTestResult = 0;
    uint8_t ShowSectionResults = 0;
    TGroupResultList GroupResults;

    // Sums of the loaded result; reset by every load.
    double TotalMax = 0;
    double TotalScored = 0;
    int32_t QuestionTotal = 0;
    int32_t CorrectTotal = 0;
    // The open result file: from the load until the window closes, or until the
    // extended protocol of an explicit result file has been written.
    std::unique_ptr<TFileStream> ResultStream;

    // 1: ResultFile; 0: WorkFolder + "oneres.bin".
    void LoadPersonalResult(int useResultFile);
    void AddGroupResult(TStream& stream, const std::string& name);
    // Extended 0 general, 1 extended; TempAndOpen 1 writes a temporary ".doc" file
    // and opens it with the desktop's application, 0 writes OutPath (extended only).
    void ExportProtocol(int extended, int tempAndOpen, const std::string& outPath);
    // What the protocols and the word export read: the loaded result, with the
    // window's own choices (the box of wrong answers, the comments it keeps).
    ProtocolView CollectProtocolView() const;
    // The result of the last load, read from the file once; null before a load
    // and after the window closed.
    const PersonalReport* LoadedReport() const { return report_ ? &*report_ : nullptr; }

    // Handlers.
    void FormShow();
    void FormResize();
    void FormClose();
    void lvClick();
    void lvDblClick();
    void lvKeyUp(int key);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Action1Execute();
    void Action2Execute();
    void Action3Execute();

    // Components.
    QLabel* Label26;
    QLabel* Label6;
    QLabel* Label18;
    QLabel* Label4;
    QLabel* Label16;
    QLabel* Label5;
    QLabel* Label17;
    QLabel* Label27;
    QLabel* Label28;
    QChartView* Chart1;
    QPieSeries* Series1;
    TXPListView* lv;
    QWidget* Panel6;
    TXPGroupBox* GroupBox2;
    QLabel* Label7;
    QLabel* Label11;
    QLabel* Label8;
    QLabel* Label12;
    QLabel* Label9;
    QLabel* Label13;
    QLabel* Label10;
    QLabel* Label14;
    TXPGroupBox* GroupBox3;
    QLabel* Label15;
    RichView* ROResult;
    TXPGroupBox* XPGroupBox1;
    QLabel* PercentLabel;
    TXPGroupBox* GroupBox4;
    QLabel* Label1;
    QLabel* Label20;
    QLabel* Label2;
    QLabel* Label21;
    QLabel* Label3;
    QLabel* Label22;
    QLabel* Label24;
    QLabel* Label25;
    QLabel* Label19;
    QLabel* Label23;
    QPushButton* Button3;
    TXPCheckBox* Box;
    QPushButton* Button4;
    QPushButton* Button1;
    QPushButton* Button5;
    RichView* RO;
    RichView* ROR;
    RichView* ROMainResult;
    QAction* Action1;
    QAction* Action2;
    QAction* Action3;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ShowPie(double max, double scored);
    void ShowSelectedRow();
    void ShowNote();
    void ShowTestComment();
    void FitColumns();

    bool shown_ = false;
    std::string mainResult_;  // the test's comment as loaded into ROMainResult
    // The loaded result file and what the window made of it: the exports work from
    // these, never from the texts of the labels.
    PersonalResultFile file_;
    std::optional<PersonalReport> report_;
    LayoutCaptions captions_;
};
