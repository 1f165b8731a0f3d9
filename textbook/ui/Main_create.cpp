// The window's components, its creation steps (extraction of the carried
// programs, the book, its options) and its end (the temp files).
#include "textbook/ui/MainForm.h"

#include "common/Cp1251.h"
#include "common/HandOff.h"
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "platform/ExeResources.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"
#include "textbook/ui/BookFailure.h"
#include "textbook/ui/BookPage.h"
#include "textbook/ui/BookSettings.h"
#include "textbook/ui/BookSource.h"
#include "textbook/ui/BookWidgets.h"
#include "textbook/ui/ImageButton.h"
#include "textbook/ui/NewBookMarkUnit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The image buttons of the three panels in the order they stand, by command:
// back, home, forward, contents, search, bookmarks, results, help.
constexpr int kPanelButtons[3][8] = {
    {1, 2, 3, 4, 5, 6, 16, 7},
    {8, 9, 10, 11, 12, 13, 15, 14},
    {17, 18, 19, 20, 21, 22, 24, 23},
};
const char* const kPanelGlyphs[8] = {"BACK", "HOME",     "FORWARD", "CONTENT",
                                     "SEEK", "BOOKMARK", "TESTS",   "HELP"};
const char* const kPanelHints[8] = {"Назад",    "Домой",    "Вперед",     "Содержание",
                                    "Поиск",    "Закладки", "Результаты", "Справка"};

QPixmap Tinted(const QPixmap& source, bool lighter) {
    QImage img = source.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QColor c(line[x]);
            line[x] = (lighter ? c.lighter(118) : c.darker(118)).rgb();
        }
    }
    return QPixmap::fromImage(img);
}

QPixmap Grayed(const QPixmap& source) {
    QImage img = source.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int g = qGray(line[x]) / 2 + 110;
            line[x] = qRgb(g, g, g);
        }
    }
    return QPixmap::fromImage(img);
}

// The pressed picture: darker and moved one pixel down and right.
QPixmap Pressed(const QPixmap& source) {
    QPixmap dark = Tinted(source, false);
    QPixmap out(dark.size());
    out.fill(dark.toImage().pixelColor(0, 0));
    QPainter p(&out);
    p.drawPixmap(1, 1, dark);
    return out;
}

// The logo, its pixel (1, 1) taken as the transparent colour.
QPixmap TransparentLogo(const QPixmap& source) {
    if (source.isNull() || source.width() < 2 || source.height() < 2)
        return source;
    QPixmap out = source;
    const QColor key = source.toImage().pixelColor(1, 1);
    out.setMask(source.createMaskFromColor(key, Qt::MaskInColor));
    return out;
}

}  // namespace

TMainForm::TMainForm(std::optional<BookBlob> container, QWidget* parent)
    : QMainWindow(parent) {
    CreateComponents();
    FormCreate(std::move(container));
    FormShow();
}

TMainForm::~TMainForm() {
    FormClose();
    SetNoCopy(false);
    // The page must go before its profile.
    if (wb2)
        wb2->setPage(nullptr);
    delete Page;
    Page = nullptr;
}

TBook* TMainForm::CurrentBook() const { return books_.CurrentBook(); }

TreeView TMainForm::CurrentView() const {
    return ComboBox1->currentIndex() == 1 ? TreeView::Tests : TreeView::Contents;
}

std::string TMainForm::BookKey() const { return handoff::BookKey(caption_); }

std::string TMainForm::MakerAddress() const { return book_settings::MakerAddress.Get(); }

void TMainForm::CreateComponents() {
    resize(1000, 700);
    setWindowTitle(QApplication::applicationName());

    profile_ = new QWebEngineProfile(this);  // off the record: nothing kept on disk
    Page = new TBookPage(profile_);
    Page->SetDispatcher(
        [this](const std::string& raw, LinkName given) { return wb2BeforeNavigate2(raw, given); });

    NewBookMarkForm = new TNewBookMarkForm(this);
    inactiveInput_ = new TInactiveInput(this);

    CreateMenus();
    CreateToolBar();

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    CreateImagePanels();
    centralLayout->addWidget(Panel4);
    centralLayout->addWidget(Panel5);
    centralLayout->addWidget(Panel6);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setHandleWidth(4);
    centralLayout->addWidget(Splitter1, 1);

    // The left side holds the contents pane or the search pane.
    auto* left = new QWidget(Splitter1);
    left->setObjectName("LeftSide");
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);

    Panel1 = new QWidget(left);
    auto* p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    p1->setSpacing(2);
    Panel2 = new TCaptionBar(QStringLiteral("Содержание"), Panel1);
    CloseBtn = new QToolButton(Panel2);
    CloseBtn->setText(QStringLiteral("×"));
    CloseBtn->setAutoRaise(true);
    CloseBtn->setFixedSize(20, 20);
    CloseBtn->setToolTip(QStringLiteral("Закрыть"));
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->addItem(QStringLiteral("Содержание"));
    ComboBox1->addItem(QStringLiteral("Тестовые задания"));
    ItemsTree = new TItemsTree(Panel1);
    ItemsTree->setHeaderHidden(true);
    ItemsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ItemsTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    ItemsTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A long name keeps its whole text: the tree scrolls sideways to it.
    ItemsTree->header()->setStretchLastSection(false);
    ItemsTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ItemsTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    {
        QPalette pal = ItemsTree->palette();
        pal.setColor(QPalette::Highlight, pal.color(QPalette::Base));
        ItemsTree->setPalette(pal);
    }
    QFont treeFont = ItemsTree->font();
    treeFont.setPixelSize(16);
    ItemsTree->setFont(treeFont);
    p1->addWidget(Panel2);
    p1->addWidget(ComboBox1);
    p1->addWidget(ItemsTree, 1);
    Panel1->resize(kContentsWidth, Panel1->height());

    PanelSeek = new QWidget(left);
    PanelSeek->setAutoFillBackground(true);
    auto* ps = new QVBoxLayout(PanelSeek);
    ps->setContentsMargins(0, 0, 0, 0);
    Panel3 = new TCaptionBar(QStringLiteral("Поиск"), PanelSeek);
    CloseBtn2 = new QToolButton(Panel3);
    CloseBtn2->setText(QStringLiteral("×"));
    CloseBtn2->setAutoRaise(true);
    CloseBtn2->setFixedSize(20, 20);
    CloseBtn2->setToolTip(QStringLiteral("Закрыть поиск"));
    Label3 = new QLabel(QStringLiteral("Введите ключевое слово или фразу:"), PanelSeek);
    Label3->setWordWrap(true);
    Edit1 = new QLineEdit(PanelSeek);
    Button1 = new QPushButton(QStringLiteral("Поиск"), PanelSeek);
    ps->addWidget(Panel3);
    auto* seekBody = new QVBoxLayout;
    seekBody->setContentsMargins(6, 6, 6, 6);
    seekBody->addWidget(Label3);
    seekBody->addWidget(Edit1);
    seekBody->addWidget(Button1, 0, Qt::AlignRight);
    seekBody->addStretch();
    ps->addLayout(seekBody, 1);
    PanelSeek->hide();

    leftLayout->addWidget(Panel1);
    leftLayout->addWidget(PanelSeek);

    wb2 = new QWebEngineView(Splitter1);
    wb2->setPage(Page);
    wb2->installEventFilter(this);
    // The engine's own menu offers a browser's commands (reload, save, source).
    wb2->setContextMenuPolicy(Qt::CustomContextMenu);
    Splitter1->addWidget(left);
    Splitter1->addWidget(wb2);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({kContentsWidth, 1000 - kContentsWidth});
    setCentralWidget(central);

    sb = new QStatusBar(this);
    sbPanel0 = new QLabel(sb);
    sbPanel0->setMinimumWidth(500);
    sb->addWidget(sbPanel0);
    setStatusBar(sb);

    ItemsTree->installEventFilter(this);
    ItemsTree->viewport()->installEventFilter(this);
    ConnectCommands();
    // The colours the window was designed in, until a book brings its own.
    ApplyColorScheme(kDesignScheme);

    // Small enough for a small screen, large enough that the tool bars keep
    // their buttons apart and the tree and the page stay readable.
    int toolWidth = ToolBar1->sizeHint().width();
    for (QWidget* panel : {static_cast<QWidget*>(Panel4), static_cast<QWidget*>(Panel5),
                           static_cast<QWidget*>(Panel6)})
        toolWidth = std::max(toolWidth, panel->sizeHint().width());
    setMinimumSize(std::max(kMinimumWidth, toolWidth), kMinimumHeight);
}

void TMainForm::CreateMenus() {
    auto* file = menuBar()->addMenu(QStringLiteral("&Файл"));
    N7 = file->addAction(QStringLiteral("&Домой"));
    file->addSeparator();
    N2 = file->addAction(QStringLiteral("&Выход"));

    auto* view = menuBar()->addMenu(QStringLiteral("&Вид"));
    N4 = view->addAction(QStringLiteral("&Содержание"));
    N4->setCheckable(true);
    N4->setChecked(true);
    N9 = view->addAction(QStringLiteral("&Во весь экран"));
    N9->setCheckable(true);

    N13 = menuBar()->addMenu(QStringLiteral("&Закладка"));
    N14 = N13->addAction(QStringLiteral("&Новая"));
    N14->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    N15 = N13->addMenu(QStringLiteral("&Список"));
    N11 = N13->addAction(QStringLiteral("&Просмотр"));

    auto* tests = menuBar()->addMenu(QStringLiteral("&Тесты"));
    N19 = tests->addAction(QStringLiteral("Результаты выполнения тестов"));
    N19->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    auto* help = menuBar()->addMenu(QStringLiteral("&Помощь"));
    N17 = help->addAction(QStringLiteral("&Содержание"));
    N17->setShortcut(QKeySequence(Qt::Key_F1));
    N6 = help->addAction(QStringLiteral("&О программе..."));

    PopupMenu2 = new QMenu(this);
    N10 = PopupMenu2->addAction(QStringLiteral("&Новая закладка"));
    N10->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    N10->setShortcutContext(Qt::WidgetShortcut);  // N14 carries the window's Ctrl+B
    N16 = PopupMenu2->addAction(QStringLiteral("Удалить закладку"));
    N10->setEnabled(false);
    N16->setEnabled(false);
    N14->setEnabled(false);

    ReopenBookMenu = new QMenu(this);
    // Empty until the first activation lists the bookmarks.
    N15->menuAction()->setEnabled(false);
}

void TMainForm::CreateToolBar() {
    ToolBar1 = new QToolBar(QStringLiteral("Панель инструментов"), this);
    ToolBar1->setMovable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(24, 24));
    auto add = [this](const QString& text, const char* picture) {
        auto* b = new QToolButton(ToolBar1);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        const QPixmap pm = LoadBitmapResource(picture);
        if (!pm.isNull())
            b->setIcon(QIcon(pm));
        ToolBar1->addWidget(b);
        return b;
    };
    ToolButton1 = add(QStringLiteral("Назад"), "BACK");
    ToolButton5 = add(QStringLiteral("Домой"), "HOME");
    ToolButton3 = add(QStringLiteral("Вперед"), "FORWARD");
    ToolBar1->addSeparator();
    ToolButton2 = add(QStringLiteral("Содержание"), "CONTENT");
    ToolButton2->setCheckable(true);
    ToolButtonFind = add(QStringLiteral("Поиск"), "SEEK");
    ToolButtonFind->setCheckable(true);
    ToolButton8 = add(QStringLiteral("Закладки"), "BOOKMARK");
    ToolButton8->setPopupMode(QToolButton::MenuButtonPopup);
    ToolButton4 = add(QStringLiteral("Результаты"), "TESTS");
    ToolButton1->setEnabled(false);
    ToolButton3->setEnabled(false);

    auto* spacer = new QWidget(ToolBar1);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBar1->addWidget(spacer);
    ToolBarLogo = new TLogoLabel(ToolBar1);
    ToolBarLogo->setFixedSize(53, 45);
    ToolBar1->addWidget(ToolBarLogo);
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    ToolBar1->hide();
}

void TMainForm::CreateImagePanels() {
    TToolPanel** panels[3] = {&Panel4, &Panel5, &Panel6};
    TLogoLabel** logos[3] = {&Image2, &Image4, &Image6};
    for (int k = 0; k < 3; ++k) {
        auto* panel = new TToolPanel(this);
        const std::string prefix = "P" + std::to_string(k + 4);
        panel->SetBackground(LoadBitmapResource(prefix + "BG"));
        auto* layout = new QHBoxLayout(panel);
        layout->setContentsMargins(4, 3, 4, 3);
        layout->setSpacing(4);
        for (int b = 0; b < 8; ++b) {
            auto* button = new TImageButton(panel);
            const QPixmap pm = LoadBitmapResource(prefix + kPanelGlyphs[b]);
            if (!pm.isNull()) {
                button->SetBitmap(pm);
                button->SetBitmapOver(Tinted(pm, true));
                button->SetBitmapDown(Pressed(pm));
                button->SetBitmapUp(Tinted(pm, true));
                button->SetBitmapDisabled(Grayed(pm));
            }
            button->setObjectName(QString("ImageButton%1").arg(kPanelButtons[k][b]));
            button->setToolTip(QString::fromUtf8(kPanelHints[b]));
            ImageButtons[size_t(kPanelButtons[k][b])] = button;
            layout->addWidget(button);
        }
        layout->addStretch();
        auto* logo = new TLogoLabel(panel);
        logo->setFixedSize(53, 45);
        layout->addWidget(logo);
        panel->setFixedHeight(52);
        *panels[k] = panel;
        *logos[k] = logo;
    }
    for (int n : {1, 8, 17, 3, 10, 19})
        ImageButtons[size_t(n)]->setEnabled(false);
}

void TMainForm::FormCreate(std::optional<BookBlob> container) {
    // The logo of the tool bar and the panels.
    LogoBitmap = TransparentLogo(LoadBitmapResource("LOGOM"));
    for (QLabel* l : {static_cast<QLabel*>(ToolBarLogo), static_cast<QLabel*>(Image2),
                      static_cast<QLabel*>(Image4), static_cast<QLabel*>(Image6)})
        l->setPixmap(LogoBitmap);

    // The run's private folder holds the pages with the files a book gives
    // them in one part and the programs it starts in another: nothing a book
    // carries can lie beside a program (a "qt.conf" there would be read by it).
    runFolder_ = TempFolder();
    tempFolder_ = runFolder_ + "pages/";
    programFolder_ = runFolder_ + "bin/";
    for (const std::string& dir : {tempFolder_, programFolder_})
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            qCWarning(lcBook) << "cannot make the folder" << dir.c_str() << std::strerror(errno);
    NoteTempFile(tempFolder_ + "tree.cfg");

    try {
        ExtractResource(handoff::kAboutResource, handoff::kAboutFile);
        ExtractResource(handoff::kReportLibraryResource, handoff::kReportLibraryFile);
        ExtractResource(handoff::kBzip2LibraryResource, handoff::kBzip2LibraryFile);
        ExtractResource(handoff::kTestingModuleResource, handoff::kTestingModuleFile);
    } catch (const std::exception& e) {
        // A carried program that cannot be written: the window opens without
        // a book.
        ReportBookFailure(QStringLiteral("cannot write out the carried programs"),
                          BookFailure(e).Within(QStringLiteral(
                              "Программы учебника не записаны во временную папку.")));
        return;
    }
    try {
        // It goes with the run folder, as the programs beside it do.
        WriteWholeFile(programFolder_ + handoff::kResultBaseFile, {}, Durability::Temporary);
        NoteTempFile(programFolder_ + handoff::kResultBaseFile);
    } catch (const std::exception& e) {
        qCWarning(lcBook) << "cannot make the empty results base:" << e.what();
    }

    if (!container)
        return;
    // The book's nodes view these bytes where they lie and keep them alive.
    BookHeader header;
    FirstBuild = 1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = LoadBook(books_, *container, header);
    container.reset();
    if (loaded) {
        TBook* book = CurrentBook();
        caption_ = book->Title;
        setWindowTitle(FromCp1251(caption_));
        // The book's title is the program's title from now on (its message
        // boxes' caption); as a display name the toolkit would append it to
        // every window's title.
        QApplication::setApplicationName(FromCp1251(caption_));
        Authors = header.Authors;
        Organisation = header.Organisation;
        UpdateDate = header.UpdateDate;
        ComboBox1->blockSignals(true);
        ComboBox1->setCurrentIndex(0);
        ComboBox1->blockSignals(false);
        BuildTree();
        FitContentsPane();
    }
    FirstBuild = 0;
    QApplication::restoreOverrideCursor();
    if (!loaded)
        return;
    TBook* book = CurrentBook();
    if (book->NoCopy == 1)
        SetNoCopy(true);
    ApplyColorScheme(book->ColorScheme);
    // The testing module saves these beside itself.
    NoteTempFile(programFolder_ + handoff::kRegistrationLayoutFile);
    NoteTempFile(programFolder_ + handoff::kExamineesFile);
}

void TMainForm::ExtractResource(const char* resource, const char* fileName) {
    // Mapped, not read: the programs are tens of megabytes that are only
    // passed on to their files.
    const auto bytes = MapSelfResource(RT_RCDATA_TYPE, resource);
    // A build without this resource has nothing to write.
    if (!bytes)
        return;
    const std::string path = programFolder_ + fileName;
    // A working copy made again at every start: nothing to wait for the disk for.
    WriteWholeFile(path, bytes->Data(), Durability::Temporary);
    if (std::string_view(fileName).ends_with(".exe"))
        ::chmod(path.c_str(), 0755);
    NoteTempFile(path);
}

void TMainForm::FormShow() {
    SelectLock = 0;
    PanelSeek->hide();
    ToolButton2->setChecked(true);
    ComboBox1->setVisible(!TestList.empty());
    if (TestList.empty()) {
        N19->setEnabled(false);
        ToolButton4->setEnabled(false);
        for (int n : {16, 15, 24})
            ImageButtons[size_t(n)]->setEnabled(false);
    }
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TMainForm::FormActivate() {
    const bool byClick = inactiveInput_->TakeClick();
    if (!BookLoaded())
        return;
    // The page a click into the inactive window asked for (or the page the
    // click left alone) stays; the bookmarks page comes with other activations.
    if (byClick)
        RebuildBookmarkMenus();
    else
        ShowBookmarks();
    if (!N9->isChecked() && !isMaximized())
        showMaximized();
    if (const auto width = book_settings::ContentWidth(BookKey()).Find()) {
        if (*width > 0 && *width < 4000) {
            QList<int> sizes = Splitter1->sizes();
            const int total = sizes.value(0) + sizes.value(1);
            Splitter1->setSizes({*width, std::max(0, total - *width)});
            LayoutContentsCaption();
        }
    }
    update();
}

void TMainForm::LayoutContentsCaption() {
    const int w = Panel2->width();
    CloseBtn->move(w - 23, 2);
    Panel2->SetCaption(w >= 126 ? QStringLiteral("Содержание") : QString());
    CloseBtn2->move(Panel3->width() - 23, 2);
}

void TMainForm::Splitter1Moved() {
    LayoutContentsCaption();
    if (!BookLoaded())
        return;
    // A failed write is logged; the pane keeps its width for this run.
    book_settings::ContentWidth(BookKey())
        .Set(Panel1->isVisible() ? Panel1->width() : PanelSeek->width());
}

void TMainForm::FullScreenClick() {
    const bool on = N9->isChecked();
    if (on)
        showFullScreen();
    else
        showMaximized();
    if (!BookLoaded())
        return;
    // A failed write is logged; nothing reads the value back at start.
    book_settings::FullScreen(BookKey()).Set(on);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QMainWindow::closeEvent(event);
}

void TMainForm::FormClose() {
    if (closed_)
        return;
    closed_ = true;
    // The page pane lets go of the files before they go.
    if (wb2)
        wb2->stop();
    pageFiles_.clear();
    if (TBook* book = CurrentBook())
        ClearBook(*book);
    tree_ = BookTree();
    // A test still running from this run keeps its program, its libraries
    // and its results base: the last process of the run removes the folder.
    const bool testRunning = RunFolderUsedByOthers();
    auto remove = [](const std::string& path) {
        if (std::remove(path.c_str()) != 0 && errno != ENOENT)
            qCWarning(lcBook) << "cannot delete" << path.c_str() << std::strerror(errno);
    };
    for (const std::string& path : TempFiles)
        if (!testRunning || !path.starts_with(programFolder_))
            remove(path);
    remove(tempFolder_ + "seektmp.htm");
    for (const std::string& dir : {tempFolder_, programFolder_})
        if (!dir.empty() && ::rmdir(dir.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY)
            qCWarning(lcBook) << "cannot remove" << dir.c_str() << std::strerror(errno);
    TempFiles.clear();
    notedFiles_.clear();
    TestList.clear();
}
