#pragma once
// The one window of the textbook viewer: the book's contents or tests tree
// beside the page pane, the tool bars, menus, the search pane, bookmarks, the
// results page and the hand-over of a test to the testing module.

#include "textbook/core/BookMarks.h"
#include "textbook/core/BookReader.h"
#include "textbook/core/BookTree.h"
#include "textbook/core/ColorSchemes.h"
#include "textbook/ui/ItemsTree.h"

#include <QMainWindow>
#include <QPixmap>
#include <QUrl>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QAction;
class QClipboard;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;
class TBookPage;
class TImageButton;
class TNewBookMarkForm;
class TCaptionBar;
class TToolPanel;
class TLogoLabel;
class TInactiveInput;
class QIcon;

// The tree's picture list by index (0 closed section, 1 open section, 2 page,
// 4 bookmarked page, 5 the menus' bookmark).
QIcon TreeImage(int index);

// A ColorScheme that names no look: the window's design colours.
constexpr uint8_t kDesignScheme = 255;
// The window's smallest size (the tool bars may ask for more width).
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 400;
// The contents pane's width as designed, and the most it takes by itself to
// show its longest caption whole (past that the tree scrolls sideways): under
// a third of a 1280-pixel screen, and the page keeps 240 pixels at the
// window's smallest width.
constexpr int kContentsWidth = 257;
constexpr int kContentsWidthLimit = 400;

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // Reads the book from container (the program passes its "BOOK" resource;
    // none when it has none) and builds the window.
    explicit TMainForm(std::optional<BookBlob> container, QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- state the window keeps ---
    std::vector<std::string> TempFiles;
    std::vector<TestEntry> TestList;
    uint8_t FirstBuild = 0;
    uint8_t SelectLock = 0;
    int ContentsIndex = 0;
    int TestsIndex = 0;
    int HomeIndex = 0;
    QPixmap LogoBitmap;
    std::string Authors;
    std::string Organisation;
    double UpdateDate = 0;

    // --- components ---
    TItemsTree* ItemsTree = nullptr;
    QWebEngineView* wb2 = nullptr;
    TBookPage* Page = nullptr;
    QStatusBar* sb = nullptr;
    QLabel* sbPanel0 = nullptr;
    QWidget* Panel1 = nullptr;
    TCaptionBar* Panel2 = nullptr;
    QToolButton* CloseBtn = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* PanelSeek = nullptr;
    TCaptionBar* Panel3 = nullptr;
    QToolButton* CloseBtn2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QToolBar* ToolBar1 = nullptr;  // the standard tool bar (CoolBar1)
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton5 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButtonFind = nullptr;
    QToolButton* ToolButton8 = nullptr;
    QToolButton* ToolButton4 = nullptr;
    TLogoLabel* ToolBarLogo = nullptr;
    TToolPanel* Panel4 = nullptr;
    TToolPanel* Panel5 = nullptr;
    TToolPanel* Panel6 = nullptr;
    // ImageButton1 .. ImageButton24 (index 0 unused).
    std::array<TImageButton*, 25> ImageButtons{};
    TLogoLabel* Image2 = nullptr;
    TLogoLabel* Image4 = nullptr;
    TLogoLabel* Image6 = nullptr;
    QMenu* ReopenBookMenu = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* N2 = nullptr;
    QAction* N4 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N9 = nullptr;
    QAction* N10 = nullptr;
    QAction* N11 = nullptr;
    QMenu* N13 = nullptr;
    QAction* N14 = nullptr;
    QMenu* N15 = nullptr;
    QAction* N16 = nullptr;
    QAction* N17 = nullptr;
    QAction* N19 = nullptr;
    TNewBookMarkForm* NewBookMarkForm = nullptr;

    // --- the book ---
    TBook* CurrentBook() const;
    bool BookLoaded() const { return CurrentBook() != nullptr; }
    const BookTree& Tree() const { return tree_; }
    TreeView CurrentView() const;
    // The pages and their files.
    const std::string& TempFolderPath() const { return tempFolder_; }
    // The programs the viewer carries, written out to be started.
    const std::string& ProgramFolderPath() const { return programFolder_; }
    // The private folder of the run, the testing module's temp folder.
    const std::string& RunFolderPath() const { return runFolder_; }
    // The book's registry key: "\Software\Quorvel\EBook\" + the caption.
    std::string BookKey() const;
    std::string CaptionCp1251() const { return caption_; }
    bool NoCopyActive() const { return noCopy_; }
    const ColorSchemeLook& Look() const { return look_; }
    std::string MakerAddress() const;

    // --- tree and pages ---
    void BuildTree();
    void SelectItem(int absoluteIndex);
    QTreeWidgetItem* TreeItemAt(int absoluteIndex) const;
    int AbsoluteIndex(const QTreeWidgetItem* item) const;
    void TreeSelectionChanged(bool activate);
    void ItemsTreeClick() { TreeSelectionChanged(true); }
    void ShowPage(const THTMLDoc& node) { ShowPageImpl(node, true); }
    void ShowPageKeepFocus(const THTMLDoc& node) { ShowPageImpl(node, false); }
    void SelectStartPage();
    void SaveTreeState();
    void LoadTreeState();
    void HomeClick();
    // Back and Forward: a step through the page pane's history, the tree's
    // selection and the status bar going along to the page it shows.
    void GoBack();
    void GoForward();
    void ContentsToggle();
    void CloseBtnClick();
    void FullScreenClick();
    // Writes a generated page (code page 1251 bytes) as "seektmp.htm" and shows it.
    void ShowGeneratedPage(const std::string& html);
    // The file the page pane was last sent to.
    QString LastNavigation() const { return lastNavigation_; }
    // The page pane's own menu: only what a textbook page offers.
    QMenu* CreatePageMenu();
    // Opens an address (UTF-8) with the desktop's program for it; a failure
    // is reported to the reader.
    void OpenExternalAddress(const std::string& address);

    // --- link commands ---
    // The before-navigate handler: true when the link was one of the viewer's
    // commands (the navigation is then cancelled and the command run).
    // A name lower-cased on its way names a page or test in any letter case.
    bool wb2BeforeNavigate2(const std::string& rawUrlCp1251,
                            LinkName given = LinkName::AsWritten);
    void OpenLink(const std::string& target, LinkName given = LinkName::AsWritten);
    bool StartTest(const THTMLDoc& test);
    // Writes the test and its companions ("BOOKNAME", "BOOKCFG", "BOOKUSER")
    // into the program exePath.
    void WriteTestResources(const std::string& exePath, std::string_view test);
    void N19Click();  // the results page
    void DeleteResult(const std::string& target);
    void ShowTestsPage(const THTMLDoc* section);

    // --- bookmarks ---
    void ShowBookmarks();
    bool RebuildBookmarkMenus();
    void ShowBookmarksPage();
    // The tree's pages get their bookmark pictures from the stored bookmarks.
    void ApplyStoredBookmarkImages();
    void N10Click();
    void N16Click();
    void DeleteBookmark(const std::string& number);
    // The click of a bookmark menu item; name is the bookmarked page's name.
    void OpenBookmark(const std::string& name);

    // --- search, About, Help ---
    void ToolButtonFindClick();
    void CloseBtn2Click();
    void Button1Click();
    void N6Click();
    void N17Click();

    // --- look ---
    void ApplyColorScheme(uint8_t scheme);
    void SetNoCopy(bool on);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void CreateMenus();
    void CreateToolBar();
    void CreateImagePanels();
    void ConnectCommands();
    void FormCreate(std::optional<BookBlob> container);
    void FormShow();
    void FormActivate();
    void FormClose();
    void ExtractResource(const char* resource, const char* fileName);
    void LayoutContentsCaption();
    void Splitter1Moved();
    void ShowPageImpl(const THTMLDoc& node, bool activate);
    void StepThroughHistory(bool forward);
    // The tree's selection and the status bar follow a step through the
    // history to url (a page file of the contents tree; other files leave
    // them as they are).
    void FollowShownPage(const QUrl& url);
    // The bookmark commands of the selected item: a page with content may be
    // bookmarked, a bookmarked one unmarked.
    void UpdatePageCommands(int absoluteIndex);
    // The contents pane as wide as its longest caption, within its limits.
    void FitContentsPane();
    int ContentsWidthNeeded() const;
    void NavigateToFile(const std::string& path, bool activate);
    void FillTreeWidget();
    void OnTreeExpandedChanged(QTreeWidgetItem* item, bool expanded);
    void UpdateBackForward();
    void SetTreeImage(int absoluteIndex, int image);
    // The items' pictures as tree_ holds them.
    void ShowTreeImages();
    void PopupTreeMenu(const QPoint& pos);
    void PopupPageMenu(const QPoint& pos);
    void CheckContentsCommands(bool checked);
    void OnClipboardChanged();
    void WriteHelpPicture(const std::string& fileName, const QPixmap& picture);
    // Each path once, however often its file is written again.
    void NoteTempFile(const std::string& path) {
        if (notedFiles_.insert(path).second)
            TempFiles.push_back(path);
    }

    TDocsBook books_;
    std::vector<QTreeWidgetItem*> treeItems_;  // by absolute index
    int selectionChanges_ = 0;
    bool keyNavigation_ = false;
    BookTree tree_;
    std::string tempFolder_;
    std::string programFolder_;
    std::string runFolder_;
    std::string caption_;  // the book title, code page 1251
    ColorSchemeLook look_ = SchemeLook(kDesignScheme);
    bool noCopy_ = false;
    bool clearingClipboard_ = false;
    bool closed_ = false;
    bool filling_ = false;
    // The tree widget is being made to show tree_ (or the saved state):
    // nothing the reader did to keep.
    bool restoringTree_ = false;
    bool treeSavePending_ = false;
    QString lastNavigation_;
    // The pages written to their files, by absolute index in the contents tree.
    std::unordered_map<int, const THTMLDoc*> pageFiles_;
    std::unordered_set<std::string> notedFiles_;
    // The history step the window itself asked for, already followed.
    QUrl expectedHistoryStep_;
    QWebEngineProfile* profile_ = nullptr;
    QClipboard* clipboard_ = nullptr;
    TInactiveInput* inactiveInput_ = nullptr;
};
