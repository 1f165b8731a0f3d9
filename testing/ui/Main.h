#pragma once
// The main window of the testing module: the desktop of embedded tests, and the
// testing view with the question tree, the question text, the answer panels, the
// counters and the clock.

#include "platform/MappedFile.h"
#include "testing/core/Question.h"
#include "testing/core/TestRun.h"
#include "testing/core/TestStream.h"
#include "testing/ui/KeyUpGuard.h"

#include <QMainWindow>
#include <QPixmap>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QFrame;
class QIcon;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class RichView;
struct SignInResult;
class TDigit;
class TTestClock;
class TXPPageControl;
class TXPTabSheet;
class TXPToolBar;
class TAnswerPanels;
class TAbout2Form;
class TestOpener;
struct OpenTestResult;

// Where the window takes its embedded tests and keeps its files. The program
// reads its own resources and its own folder; tests hand in others.
struct TmfEnvironment {
    // An RCDATA resource by name; nullopt when there is none.
    std::function<std::optional<std::string>(const std::string& name)> ReadResource;
    // Its first maxBytes bytes (all of it when shorter). When unset: the
    // program's own resource, or the head of what ReadResource gives.
    std::function<std::optional<std::string>(const std::string& name, size_t maxBytes)>
        ReadResourceHead;
    // The program folder, with its trailing '/'.
    std::string ProgramFolder;
    // A test resource as a read-only view (the program file mapped) rather
    // than a copy; unset, or nullopt, and ReadResource's copy is read.
    std::function<std::optional<SharedBytes>(const std::string& name)> MapResource;
};

// Desktop image indexes: three launcher items, then the embedded tests by mode.
enum DesktopImage { kImageLocalTest = 0, kImageLocalResults = 1, kImageRemote = 2,
                    kImageCredit = 3, kImageCheck = 4, kImageTraining = 5 };

class Tmf : public QMainWindow {
    Q_OBJECT
public:
    explicit Tmf(TmfEnvironment env = {}, QWidget* parent = nullptr);
    ~Tmf() override;

    // ---- Components ----------------------------------------------------
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* N31 = nullptr;
    QAction* N2 = nullptr;
    QAction* N9 = nullptr;
    QAction* N28 = nullptr;
    QAction* N27 = nullptr;
    QAction* N32 = nullptr;
    QAction* N33 = nullptr;
    QAction* N34 = nullptr;
    QAction* N1 = nullptr;
    QAction* N37 = nullptr;
    QAction* N35 = nullptr;
    QAction* N49 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* N16 = nullptr;
    QMenu* N36 = nullptr;
    QMenu* Tools1 = nullptr;
    QMenu* N67 = nullptr;
    QAction* N69 = nullptr;
    QAction* N70 = nullptr;
    QMenu* N68 = nullptr;
    QAction* N71 = nullptr;
    QAction* N72 = nullptr;
    QAction* N73 = nullptr;
    QAction* N57 = nullptr;
    QAction* N41 = nullptr;
    QAction* Options1 = nullptr;
    QMenu* N5 = nullptr;
    QAction* N7 = nullptr;
    QAction* N58 = nullptr;
    QAction* N6 = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QMenu* N60 = nullptr;
    QAction* N61 = nullptr;
    QAction* N62 = nullptr;
    QMenu* N63 = nullptr;
    QAction* N64 = nullptr;
    QAction* N65 = nullptr;
    QAction* N66 = nullptr;
    QAction* N22 = nullptr;
    QAction* N18 = nullptr;
    QAction* N19 = nullptr;
    QAction* N20 = nullptr;
    QAction* N50 = nullptr;
    QAction* N59 = nullptr;
    QAction* Action1 = nullptr;  // F1

    QListWidget* ListView1 = nullptr;
    QWidget* Panel1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QFrame* Panel17 = nullptr;
    TXPPageControl* pc = nullptr;
    TXPTabSheet* XPTabSheet1 = nullptr;
    TXPTabSheet* XPTabSheet2 = nullptr;
    QTreeWidget* tv = nullptr;
    RichView* rocomm = nullptr;
    QFrame* timewindow = nullptr;
    QLabel* RxLabel6 = nullptr;
    TDigit* Digit1 = nullptr;
    TDigit* Digit2 = nullptr;
    QLabel* RxLabel1 = nullptr;
    TDigit* Digit3 = nullptr;
    TDigit* Digit4 = nullptr;
    QLabel* RxLabel2 = nullptr;
    TDigit* Digit5 = nullptr;
    TDigit* Digit6 = nullptr;
    QFrame* quewindow = nullptr;
    TDigit* Digit7 = nullptr;
    TDigit* Digit8 = nullptr;
    TDigit* Digit9 = nullptr;
    TDigit* Digit10 = nullptr;
    TDigit* Digit11 = nullptr;
    TDigit* Digit12 = nullptr;
    QFrame* Panel3 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QFrame* Panel5 = nullptr;
    QFrame* CoolBar3 = nullptr;
    TXPToolBar* ToolBar3 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QToolButton* CheckButton = nullptr;
    QToolButton* VideoButton = nullptr;
    QToolButton* ToolbarButton971 = nullptr;
    QFrame* TabControl5 = nullptr;
    RichView* ro = nullptr;
    QFrame* Panel2 = nullptr;  // holds the answer panels
    TAnswerPanels* Panels = nullptr;
    QStatusBar* SBar = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    TTestClock* Clock = nullptr;  // drives the timers and digits above while a test runs

    // ---- State -----------------------------------------------------------
    TestSession Session;
    TestOptions Options;  // version, option bytes and comment lists of the open test
    // The rules of the running test: the tree, the moves, the clock. The tree
    // widget mirrors its nodes.
    TestRun Run{Session};
    uint8_t RemoteMode = 0;
    uint8_t AutoOpenAttachment = 1;
    std::string BookName;  // cp1251
    QStringList TempFiles;
    QPixmap Bitmap1, Bitmap2;  // "BITMAP_1" marked, "BITMAP_2" not marked
    // The five template streams of the remote client.
    TMemoryStream TemplateCfg, TemplateList1, TemplateList2, TemplateList4, TemplateUsers;

    const std::string& ProgramFolder() const { return env_.ProgramFolder; }
    // True once the window asked the application to end (sign-in cancelled).
    bool TerminateRequested() const { return terminateRequested_; }

    // ---- Start-up and shell ---------------------------------------------
    void FormCreate();
    void FormShow();
    void FormResize();
    void Splitter2Moved();
    void N57Click();
    void SaveFullScreen();
    void Action1Execute();
    void Exit1Click();
    void DeleteTempFiles();

    // ---- Desktop ----------------------------------------------------------
    void LoadEmbeddedTests();
    void ListView1DblClick();
    void ListView1KeyUp(int key);
    void ListView1Click();
    void ListView1ContextPopup(const QPoint& pos);
    // The resource number ("TEST" + n) a desktop item was read from; 0 for none.
    static int ItemResourceNumber(const QListWidgetItem* item);
    static int ItemImageIndex(const QListWidgetItem* item);
    // The item's first sub-item: the path of a test added from a file, else empty.
    static QString ItemSubItem(const QListWidgetItem* item);
    // A desktop item; resource is the "TEST" number it was read from, 0 for none.
    QListWidgetItem* AddDesktopItem(int image, const QString& caption, const QString& subItem,
                                    int resource);

    // Local test files (bodies in Main_local.cpp).
    void N31Click();  // open a local test and run it
    void N18Click();  // add a local test to the desktop (also N33)
    void N20Click();  // remove the selected test (also N34)
    void N50Click();  // remove every added test (also N1)
    void N22Click();  // the selected test's properties (also N35)
    bool OpenTestFile(const QString& fileName);
    // Opens a test file and says so when it could not be run.
    void RunTestFile(const QString& fileName);

    // Desktop view.
    void LoadDesktopView();
    void SaveDesktopView(bool icons, bool list, bool large, bool medium, bool normal);
    void ViewIcons();
    void ViewList();
    void FontNormal();
    void FontMedium();
    void FontLarge();
    int DesktopFontSize() const;
    bool DesktopIconView() const;

    // ---- Help menu, about window, sibling tools (Main_dialogs.cpp) -------
    void N6Click();   // about
    void N58Click();  // field of use: "area.rtf" beside the program
    void N27Click();  // local results: "drovanet.exe", or its open window raised
    void N41Click();  // reference lists: "users.exe"
    // The about window, made at its first showing and kept; null before.
    TAbout2Form* AboutWindow() const { return about2_; }
    // Whether "AllCommands" is set: start-up then hides no command.
    bool AllCommandsShown() const { return allCommands_; }
    // The display names of the servers of "tcpip.cf2" beside the program.
    QStringList RemoteServerCaptions() const;

    // Information menu.
    void BuildInfoMenu();
    bool BuildFolderMenu(const QString& folder, QMenu* parent);
    void InfoMenuItemClick(QAction* item);
    // Downloads from the test server at base ("http://host:port"), Main_info.cpp.
    // A size the server announced for the index or the update (0: none) is
    // the most its download may bring.
    void CheckInfoUpdate(const QString& base, bool forced);
    void DownloadInfoTree(const QString& base, qint64 announcedSize = 0);
    void CheckModuleUpdate(const QString& base, bool forced);
    void DownloadModuleUpdate(const QString& base, qint64 announcedSize = 0);
    // Deletes every entry right in folder but its sub-folders: a link goes
    // itself (its target is not touched), as a pipe does.
    static void DeleteFolderFiles(const QString& folder);
    // Where the downloads say what they do; unset: the about window's status
    // line, when that window exists.
    std::function<QLabel*()> AboutStatusLine;

    // ---- Opening ----------------------------------------------------------
    bool OpenTest(TStream& stream);
    // The same over bytes that owner keeps alive and unchanged.
    bool OpenTestBytes(std::shared_ptr<const void> owner, std::string_view bytes);
    // Whether the last opening that failed has told the user why.
    bool OpeningSaidWhy() const { return openingSaidWhy_; }
    SignInResult RunSignIn();
    // The first question goes on screen before the rest of a large test is
    // read; the rest is read from the event loop. Whatever needs the whole
    // list (the next question, the counters, the end) calls this first: it
    // reads what is left at once. False when that failed, now or earlier: the
    // test view is then closed and the failure reported. Its callers run with
    // no modal window open, as a failure frees the test.
    bool EnsureTestRead();
    bool TestReadPending() const { return opener_ != nullptr; }
    // One turn of the reading of the rest, as the event loop runs it once the
    // first question is up: the next group, unless a modal window is open,
    // which the reading then waits out.
    void ReadTestOn();

    // ---- Question display and navigation --------------------------------
    void tvClick();
    void ToolButton2Click();  // "Следующий"
    void ToolButton1Click();  // "Предыдущий"
    void N16Click() { ToolButton2Click(); }
    void N4Click() { ToolButton1Click(); }
    void tvKeyUp(int key);
    void CheckButtonClick();
    void VideoButtonClick();
    void StopTestingView();
    void FreeTestData();

    // The run's node a tree item mirrors (-1: none), and what the run holds for it.
    int NodeIdOf(const QTreeWidgetItem* item) const;
    Question* QuestionOf(const QTreeWidgetItem* item) const;
    NodeMark MarkOf(const QTreeWidgetItem* item) const;

    // ---- Remote testing (Main_remote.cpp) -----------------------------------
    // The desktop item of kind 2 with its caption: the server's tree, the
    // chooser, then a textbook program or a test in remote mode.
    void StartRemoteTesting(const QString& caption);
    // Posts a credit-mode result to the server; the report follows the answer.
    void UploadResult(const std::string& url, const std::string& body);
    // True while a posted result waits for the server's answer.
    bool UploadWaiting() const;
    // Stops waiting: the result is kept on the disk as a refused one (the
    // message names the file) and the report follows; thenClose: the window
    // closes after the report.
    void GiveUpUpload(bool thenClose);
    // A test of the server placed on the desktop by the chooser.
    void AddRemoteDesktopItem(const QString& title);
    class TRemoteClient* RemoteClient = nullptr;

    // ---- Clock and end of the test (bodies in Main_finish.cpp) -------------
    void StartClock();
    void FinishTest();
    // Every road to the end of a test goes here: through the clock, which runs
    // FinishTest once and outside any modal window's loop.
    void EndTest();
    void ToolButton4Click();  // "Завершить"
    void N9Click() { ToolButton4Click(); }

    // ---- Settings (bodies in Main_settings.cpp) -----------------------------
    void Options1Click();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void SetDownloadStatus(const QString& text);
    void BuildMenus();
    void BuildDesktop();
    void BuildTestingView();
    void ApplyFullScreen();
    void SetSplitterLeft(int left);
    int SplitterLeft() const;
    void SetPanel5Height(int h);
    void Terminate();
    // A failure the window cannot go on from: logged with its context and
    // told in Russian, led by what could not be done (Failures.h).
    void ReportError(const QString& context, const std::exception& e, const QString& lead);
    // The tree widget follows the run: its new nodes, their pictures, the selection.
    void MirrorRun();
    // The examinee moved the tree's selection.
    void TreeSelectionChanged();
    // What a step of the run asks the window to do.
    void Apply(RunStep step);
    void ShowCounters();
    void AnswerChanged(Question* q);
    // A click in the question text or the information text hands the keyboard
    // back to the answer panel.
    void FocusAnswerPanel();

    TmfEnvironment env_;
    std::vector<QTreeWidgetItem*> items_;  // the tree's items, by the run's node id
    bool mirroring_ = false;  // the tree's selection is being set from the run
    bool shown_ = false;
    bool terminateRequested_ = false;
    bool inResize_ = false;
    // The viewports of ro and rocomm, which take their views' mouse events;
    // compared only, as the filter sees events while the window is taken down.
    std::array<const QObject*, 2> textViewports_{};
    int storedSplitterPos_ = -1;  // the last "SplitterPos" this window wrote
    TKeyUpGuard keyUp_;
    // Help menu, about window and sibling tools (Main_dialogs.cpp).
    void HookDialogCommands();
    void ShowAllCommands();
    bool SiblingLoginGranted();
    void StartSibling(const char* program);
    TAbout2Form* about2_ = nullptr;
    bool allCommands_ = false;
    // The opening's reader while part of the test is still unread (Main_opening.cpp).
    void TestReadFailed(const OpenTestResult& result);
    std::unique_ptr<TestOpener> opener_;
    bool readOnAfterPaint_ = false;
    bool testReadFailed_ = false;  // since the opening: the test went with its reading
    bool openingSaidWhy_ = false;
};

// The desktop's readers of a test stream (all from position 0; code-page-1251).
std::string ReadTestTitle(TStream& stream);
std::string ReadBookName(TStream& stream);
int32_t ReadTestKind(TStream& stream);

// The icon of a file's type from the icon theme; a plain file's icon when the
// theme has none.
QIcon IconForFile(const QString& fileName);

// The program's start: its title and the toolkit's Russian texts, the
// single-instance rule, then the forms. False (after the message) when another
// instance runs; mf then stays empty.
bool VeskorStartUp(std::unique_ptr<Tmf>& mf, TmfEnvironment env = {});
