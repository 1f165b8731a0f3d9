#include "testing/ui/Main.h"

#include "common/HandOff.h"
#include "common/Log.h"
#include "common/ResBundle.h"
#include "common/ui/RichView.h"
#include "common/ui/Themed.h"
#include "platform/DialogRules.h"
#include "platform/ExeResources.h"
#include "platform/Help.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/SingleInstance.h"
#include "platform/TempFiles.h"
#include "platform/Translations.h"
#include "testing/ui/CloseTest.h"
#include "testing/ui/CpText.h"
#include "testing/ui/Digit.h"
#include "testing/ui/Failures.h"
#include "testing/ui/InfoForm.h"
#include "testing/ui/Loading.h"
#include "testing/ui/VeskorSettings.h"
#include "testing/ui/AnswerPanels.h"
#include "testing/ui/ExtensionIconStyle.h"
#include "testing/core/TestOpening.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 480;

QAction* Item(QMenu* menu, const char* name, const QString& caption,
              const QKeySequence& shortcut = {}) {
    auto* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    return a;
}

QAction* Separator(QMenu* menu, const char* name) {
    auto* a = menu->addSeparator();
    a->setObjectName(name);
    return a;
}

QMenu* SubMenu(QWidget* owner, const char* name, const QString& caption) {
    auto* m = new QMenu(caption, owner);
    m->setObjectName(name);
    m->menuAction()->setObjectName(QString::fromLatin1(name) + "Item");
    return m;
}

TDigit* MakeDigit(QWidget* parent, const char* name, QSize size) {
    auto* d = new TDigit(parent);
    d->setObjectName(name);
    d->setFixedSize(size);
    SetDisplayLook(*d);
    d->SetValue('0');
    return d;
}

// A status bar panel of a set width that gives way, clipped, on a narrow
// screen rather than forcing the window wider than the screen.
class StatusPanel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return {kWidth, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    static constexpr int kWidth = 300;
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

enum class ToolPicture { Back, Forward, Finish, Check, File, Help };

// The tool bar's pictures, drawn rather than taken from the style: the style
// decodes every size of every standard picture when it is asked for one.
QIcon ToolIcon(ToolPicture picture) {
    constexpr int kSize = 24;
    QPixmap p(kSize, kSize);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QPen outline(QColor(0x30, 0x30, 0x30), 1);
    switch (picture) {
    case ToolPicture::Back:
    case ToolPicture::Forward: {
        QPolygonF arrow({QPointF(3, 12), QPointF(12, 4), QPointF(12, 8.5), QPointF(21, 8.5),
                         QPointF(21, 15.5), QPointF(12, 15.5), QPointF(12, 20)});
        if (picture == ToolPicture::Forward)
            arrow = QTransform(-1, 0, 0, 1, kSize, 0).map(arrow);
        g.setPen(outline);
        g.setBrush(QColor(0x38, 0x78, 0xC8));
        g.drawPolygon(arrow);
        break;
    }
    case ToolPicture::Finish:
        g.setPen(outline);
        g.setBrush(QColor(0xD0, 0x38, 0x30));
        g.drawEllipse(QRectF(3.5, 3.5, 17, 17));
        g.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        g.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        break;
    case ToolPicture::Check:
        g.setPen(QPen(QColor(0x28, 0x90, 0x40), 3.5, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        g.drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 18), QPointF(19.5, 6)}));
        break;
    case ToolPicture::File:
        g.setPen(outline);
        g.setBrush(Qt::white);
        g.drawPolygon(QPolygonF({QPointF(5.5, 2.5), QPointF(14.5, 2.5), QPointF(18.5, 6.5),
                                 QPointF(18.5, 21.5), QPointF(5.5, 21.5)}));
        g.drawPolyline(QPolygonF({QPointF(14.5, 2.5), QPointF(14.5, 6.5), QPointF(18.5, 6.5)}));
        g.setPen(QColor(0x80, 0x80, 0x80));
        for (int y = 10; y <= 18; y += 3)
            g.drawLine(QPointF(8, y + 0.5), QPointF(16, y + 0.5));
        break;
    case ToolPicture::Help: {
        g.setPen(outline);
        g.setBrush(QColor(0x38, 0x78, 0xC8));
        g.drawEllipse(QRectF(3.5, 3.5, 17, 17));
        QFont f = g.font();
        f.setBold(true);
        f.setPixelSize(13);
        g.setFont(f);
        g.setPen(Qt::white);
        g.drawText(QRectF(3.5, 3.5, 17, 17), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
    return QIcon(p);
}

QToolButton* MakeToolButton(TXPToolBar* bar, const char* name, const QString& caption,
                            const QString& hint, ToolPicture picture) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(ToolIcon(picture));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(52);
    bar->addWidget(b);
    return b;
}

}  // namespace

Tmf::Tmf(TmfEnvironment env, QWidget* parent) : QMainWindow(parent), env_(std::move(env)) {
    if (!env_.ReadResourceHead) {
        if (env_.ReadResource)
            env_.ReadResourceHead = [read = env_.ReadResource](const std::string& name,
                                                               size_t maxBytes) {
                auto data = read(name);
                if (data && data->size() > maxBytes)
                    data->resize(maxBytes);
                return data;
            };
        else
            env_.ReadResourceHead = [](const std::string& name, size_t maxBytes) {
                return ReadSelfResource(RT_RCDATA_TYPE, name, maxBytes);
            };
    }
    if (!env_.ReadResource) {
        env_.ReadResource = [](const std::string& name) {
            return ReadSelfResource(RT_RCDATA_TYPE, name);
        };
        // A test is read where it lies in the program file: a copy of a
        // large one costs its whole size in fresh memory before it starts.
        if (!env_.MapResource)
            env_.MapResource = [](const std::string& name) {
                return MapSelfResourceBytes(RT_RCDATA_TYPE, name);
            };
    }
    if (env_.ProgramFolder.empty())
        env_.ProgramFolder = ::ProgramFolder();
    if (env_.ProgramFolder.back() != '/')
        env_.ProgramFolder += '/';
    setObjectName("mf");
    setWindowTitle(QStringLiteral("Тестирование"));
    resize(846, 600);
    // Centred on the desktop: where it stands until the window manager has
    // maximised it, and what the run's first dialogs centre on meanwhile.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // A question, its answer panel and the tool bar need this much at least.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // Every activation maximises the window, and the first follows the first
    // showing at once: showing it maximised spares a second layout and paint.
    setWindowState(Qt::WindowMaximized);
    InstallExtensionIconStyle();
    BuildMenus();
    HookDialogCommands();
    auto* central = new QWidget(this);
    auto* faces = new QVBoxLayout(central);
    faces->setContentsMargins(0, 0, 0, 0);
    faces->setSpacing(0);
    BuildDesktop();
    BuildTestingView();
    faces->addWidget(ListView1);
    faces->addWidget(Panel1);
    setCentralWidget(central);

    SBar = new QStatusBar(this);
    SBar->setObjectName("SBar");
    for (int i = 0; i < 3; ++i) {
        auto* l = new StatusPanel(SBar);
        l->setObjectName(QStringLiteral("SBarPanel%1").arg(i));
        l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        SBar->addWidget(l);
    }
    setStatusBar(SBar);

    // When one of our own windows closes, the window manager hands the focus back to
    // this window. Without one (a bare exam station) nobody does: the closed window
    // stays the focus window and the menu's keys (F4, F5, the finish command) stay dead
    // until the examinee clicks a list. So the close of any other window of ours that
    // held the focus brings it back here.
    qApp->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(60000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(1000);
    Timer3 = new QTimer(this);
    Timer3->setObjectName("Timer3");
    Timer3->setInterval(1000);

    Action1 = new QAction(this);
    Action1->setObjectName("Action1");
    Action1->setShortcut(Qt::Key_F1);
    Action1->setShortcutContext(Qt::WindowShortcut);
    addAction(Action1);
    connect(Action1, &QAction::triggered, this, [this] { Action1Execute(); });

    EnsureLoadingForm(this);
    EnsureCloseTestForm(this);
    FormCreate();
}

Tmf::~Tmf() {
    // The program-wide windows owned by this one go with it.
    if (LoadingForm && LoadingForm->parent() == this)
        LoadingForm = nullptr;
    if (CloseTestForm && CloseTestForm->parent() == this)
        CloseTestForm = nullptr;
}

void Tmf::BuildMenus() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");

    File1 = SubMenu(this, "File1", QStringLiteral("&Тестирование"));
    N31 = Item(File1, "N31", QStringLiteral("Локальное тестирование..."));
    N2 = Separator(File1, "N2");
    N9 = Item(File1, "N9", QStringLiteral("&Завершить тестирование..."));
    N28 = Separator(File1, "N28");
    N27 = Item(File1, "N27", QStringLiteral("&Результаты локального тестирования..."),
               QKeySequence(Qt::CTRL | Qt::Key_L));
    N32 = Separator(File1, "N32");
    N33 = Item(File1, "N33", QStringLiteral("&Добавить локальный тест..."),
               QKeySequence(Qt::CTRL | Qt::Key_A));
    N34 = Item(File1, "N34", QStringLiteral("&Удалить локальный тест..."),
               QKeySequence(Qt::CTRL | Qt::Key_D));
    N1 = Item(File1, "N1", QStringLiteral("Удалить &все тесты с рабочего стола..."));
    N37 = Separator(File1, "N37");
    N35 = Item(File1, "N35", QStringLiteral("&Свойства теста..."),
               QKeySequence(Qt::CTRL | Qt::Key_Q));
    N49 = Separator(File1, "N49");
    Exit1 = Item(File1, "Exit1", QStringLiteral("&Выход"));
    MainMenu1->addMenu(File1);
    N34->setEnabled(false);
    N35->setEnabled(false);

    N3 = SubMenu(this, "N3", QStringLiteral("&Вопрос"));
    N4 = Item(N3, "N4", QStringLiteral("&Предыдущий"), QKeySequence(Qt::Key_F4));
    N16 = Item(N3, "N16", QStringLiteral("&Следующий"), QKeySequence(Qt::Key_F5));
    MainMenu1->addMenu(N3);

    N36 = SubMenu(this, "N36", QStringLiteral("&Информация"));
    MainMenu1->addMenu(N36);

    Tools1 = SubMenu(this, "Tools1", QStringLiteral("&Сервис"));
    N67 = SubMenu(Tools1, "N67", QStringLiteral("&Вид рабочего стола"));
    N69 = Item(N67, "N69", QStringLiteral("Иконки"));
    N70 = Item(N67, "N70", QStringLiteral("Список"));
    N68 = SubMenu(Tools1, "N68", QStringLiteral("&Шрифт"));
    N71 = Item(N68, "N71", QStringLiteral("Нормальный"));
    N72 = Item(N68, "N72", QStringLiteral("Средний"));
    N73 = Item(N68, "N73", QStringLiteral("Большой"));
    Tools1->addMenu(N67);
    Tools1->addMenu(N68);
    N57 = Item(Tools1, "N57", QStringLiteral("Окно на весь экран"));
    N41 = Item(Tools1, "N41", QStringLiteral("&Связанные справочники..."));
    Options1 = Item(Tools1, "Options1", QStringLiteral("&Параметры..."));
    MainMenu1->addMenu(Tools1);

    N5 = SubMenu(this, "N5", QStringLiteral("&Помощь"));
    N7 = Item(N5, "N7", QStringLiteral("&Содержание..."));
    N58 = Item(N5, "N58", QStringLiteral("Область &применения..."));
    N6 = Item(N5, "N6", QStringLiteral("&О программе..."));
    MainMenu1->addMenu(N5);

    for (QAction* a : {N69, N70, N71, N72, N73, N57})
        a->setCheckable(true);

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    N60 = SubMenu(PopupMenu3, "N60", QStringLiteral("Вид"));
    N61 = Item(N60, "N61", QStringLiteral("Иконки"));
    N62 = Item(N60, "N62", QStringLiteral("Список"));
    N63 = SubMenu(PopupMenu3, "N63", QStringLiteral("Шрифт"));
    N64 = Item(N63, "N64", QStringLiteral("Нормальный"));
    N65 = Item(N63, "N65", QStringLiteral("Средний"));
    N66 = Item(N63, "N66", QStringLiteral("Большой"));
    PopupMenu3->addMenu(N60);
    PopupMenu3->addMenu(N63);
    N18 = Item(PopupMenu3, "N18", QStringLiteral("Добавить локальный тест..."),
               QKeySequence(Qt::CTRL | Qt::Key_A));
    N19 = Separator(PopupMenu3, "N19");
    N20 = Item(PopupMenu3, "N20", QStringLiteral("Удалить тест..."),
               QKeySequence(Qt::CTRL | Qt::Key_D));
    N50 = Item(PopupMenu3, "N50", QStringLiteral("Удалить все тесты с рабочего стола..."));
    N59 = Separator(PopupMenu3, "N59");
    N22 = Item(PopupMenu3, "N22", QStringLiteral("&Свойства теста..."),
               QKeySequence(Qt::CTRL | Qt::Key_Q));
    N20->setEnabled(false);
    N22->setEnabled(false);
    for (QAction* a : {N61, N62, N64, N65, N66})
        a->setCheckable(true);

    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(N9, &QAction::triggered, this, [this] { N9Click(); });
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
    connect(N16, &QAction::triggered, this, [this] { N16Click(); });
    connect(N57, &QAction::triggered, this, [this] { N57Click(); });
    connect(Options1, &QAction::triggered, this, [this] { Options1Click(); });
    connect(N7, &QAction::triggered, this, [this] { Action1Execute(); });
    for (QAction* a : {N61, N69})
        connect(a, &QAction::triggered, this, [this] { ViewIcons(); });
    for (QAction* a : {N62, N70})
        connect(a, &QAction::triggered, this, [this] { ViewList(); });
    for (QAction* a : {N64, N71})
        connect(a, &QAction::triggered, this, [this] { FontNormal(); });
    for (QAction* a : {N65, N72})
        connect(a, &QAction::triggered, this, [this] { FontMedium(); });
    for (QAction* a : {N66, N73})
        connect(a, &QAction::triggered, this, [this] { FontLarge(); });
    connect(N31, &QAction::triggered, this, [this] { N31Click(); });
    for (QAction* a : {N18, N33})
        connect(a, &QAction::triggered, this, [this] { N18Click(); });
    for (QAction* a : {N20, N34})
        connect(a, &QAction::triggered, this, [this] { N20Click(); });
    for (QAction* a : {N50, N1})
        connect(a, &QAction::triggered, this, [this] { N50Click(); });
    for (QAction* a : {N22, N35})
        connect(a, &QAction::triggered, this, [this] { N22Click(); });
}

void Tmf::BuildDesktop() {
    ListView1 = new QListWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(32, 32));
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setMovement(QListView::Static);
    ListView1->setWordWrap(true);
    ListView1->setGridSize(QSize(150, 80));
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->installEventFilter(this);
    connect(ListView1, &QListWidget::itemDoubleClicked, this, [this] {
        // A test resource gone missing must not end the program from inside a signal.
        try {
            ListView1DblClick();
        } catch (const std::exception& e) {
            ReportError(QStringLiteral("desktop item not opened"), e, kCannotOpenTest);
        }
    });
    connect(ListView1, &QListWidget::itemClicked, this, [this] { ListView1Click(); });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ListView1ContextPopup(pos); });
}

void Tmf::BuildTestingView() {
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* p1 = new QHBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Horizontal, Panel1);
    Splitter2->setObjectName("Splitter2");
    Splitter2->setHandleWidth(3);
    Splitter2->setChildrenCollapsible(false);
    // A drag shows a line and moves the columns once, when the button is
    // released: one move, one Splitter2Moved, one new layout of the question.
    Splitter2->setOpaqueResize(false);
    p1->addWidget(Splitter2);

    // Left column: the tree and information pages, the clock and the counters.
    Panel17 = new QFrame(Splitter2);
    Panel17->setObjectName("Panel17");
    Panel17->setMinimumWidth(1);
    auto* left = new QVBoxLayout(Panel17);
    left->setContentsMargins(2, 2, 2, 2);
    pc = new TXPPageControl(Panel17);
    pc->setObjectName("pc");
    XPTabSheet1 = new TXPTabSheet(pc);
    XPTabSheet1->setObjectName("XPTabSheet1");
    XPTabSheet2 = new TXPTabSheet(pc);
    XPTabSheet2->setObjectName("XPTabSheet2");
    pc->addTab(XPTabSheet1, QStringLiteral("Вопросы"));
    pc->addTab(XPTabSheet2, QStringLiteral("Информация"));
    tv = new QTreeWidget(XPTabSheet1);
    tv->setObjectName("tv");
    tv->setHeaderHidden(true);
    tv->setFrameShape(QFrame::NoFrame);
    tv->setColumnCount(1);
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv->setSelectionMode(QAbstractItemView::SingleSelection);
    tv->setItemsExpandable(false);
    tv->installEventFilter(this);
    tv->viewport()->installEventFilter(this);
    auto* t1 = new QVBoxLayout(XPTabSheet1);
    t1->setContentsMargins(0, 0, 0, 0);
    t1->addWidget(tv);
    rocomm = new RichView(XPTabSheet2);
    rocomm->setObjectName("rocomm");
    rocomm->viewport()->installEventFilter(this);
    textViewports_[1] = rocomm->viewport();
    auto* t2 = new QVBoxLayout(XPTabSheet2);
    // Tab reaches the text; its focus frame is drawn just outside it, so the
    // page keeps a border for it as the question text's frame does.
    t2->setContentsMargins(2, 2, 2, 2);
    t2->addWidget(rocomm);
    left->addWidget(pc, 1);
    connect(tv, &QTreeWidget::itemSelectionChanged, this, [this] { TreeSelectionChanged(); });
    connect(tv, &QTreeWidget::itemClicked, this, [this] { tvClick(); });
    // Every node stays visible: a collapse is undone at once.
    connect(tv, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { tv->expandItem(item); });

    timewindow = new QFrame(Panel17);
    timewindow->setObjectName("timewindow");
    timewindow->setFrameShape(QFrame::StyledPanel);
    timewindow->setToolTip(QStringLiteral("Осталось времени"));
    auto* tw = new QVBoxLayout(timewindow);
    RxLabel6 = MakeLabel(timewindow, "RxLabel6", QStringLiteral("ОСТАЛОСЬ ВРЕМЕНИ:"));
    tw->addWidget(RxLabel6);
    auto* clock = new QHBoxLayout;
    clock->setSpacing(2);
    Digit1 = MakeDigit(timewindow, "Digit1", kClockDigitSize);
    Digit2 = MakeDigit(timewindow, "Digit2", kClockDigitSize);
    RxLabel1 = MakeLabel(timewindow, "RxLabel1", QStringLiteral(":"));
    Digit3 = MakeDigit(timewindow, "Digit3", kClockDigitSize);
    Digit4 = MakeDigit(timewindow, "Digit4", kClockDigitSize);
    RxLabel2 = MakeLabel(timewindow, "RxLabel2", QStringLiteral(":"));
    Digit5 = MakeDigit(timewindow, "Digit5", kClockDigitSize);
    Digit6 = MakeDigit(timewindow, "Digit6", kClockDigitSize);
    for (QWidget* w : std::initializer_list<QWidget*>{Digit1, Digit2, RxLabel1, Digit3, Digit4,
                                                      RxLabel2, Digit5, Digit6})
        clock->addWidget(w);
    clock->addStretch(1);
    tw->addLayout(clock);
    left->addWidget(timewindow);

    quewindow = new QFrame(Panel17);
    quewindow->setObjectName("quewindow");
    quewindow->setFrameShape(QFrame::StyledPanel);
    auto* qw = new QVBoxLayout(quewindow);
    auto addCounter = [&](const char* labelName, const QString& text, TDigit*& a, TDigit*& b,
                          TDigit*& c, const char* na, const char* nb, const char* nc) {
        auto* row = new QHBoxLayout;
        auto* label = MakeLabel(quewindow, labelName, text);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        a = MakeDigit(quewindow, na, kCounterDigitSize);
        b = MakeDigit(quewindow, nb, kCounterDigitSize);
        c = MakeDigit(quewindow, nc, kCounterDigitSize);
        row->addWidget(a);
        row->addWidget(b);
        row->addWidget(c);
        qw->addLayout(row);
    };
    addCounter("RxLabel3", QStringLiteral("ЗАДАНО ВОПРОСОВ:"), Digit10, Digit11, Digit12,
               "Digit10", "Digit11", "Digit12");
    addCounter("RxLabel4", QStringLiteral("ОСТАЛОСЬ ВОПРОСОВ:"), Digit7, Digit8, Digit9, "Digit7",
               "Digit8", "Digit9");
    left->addWidget(quewindow);

    // Question side: tool bar and question text above, the answer panels below.
    Panel3 = new QFrame(Splitter2);
    Panel3->setObjectName("Panel3");
    auto* p3 = new QVBoxLayout(Panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, Panel3);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    p3->addWidget(Splitter1);
    Panel5 = new QFrame(Splitter1);
    Panel5->setObjectName("Panel5");
    auto* p5 = new QVBoxLayout(Panel5);
    p5->setContentsMargins(0, 0, 0, 0);
    p5->setSpacing(0);
    CoolBar3 = new QFrame(Panel5);
    CoolBar3->setObjectName("CoolBar3");
    CoolBar3->setFixedHeight(52);
    auto* cb = new QHBoxLayout(CoolBar3);
    cb->setContentsMargins(0, 0, 0, 0);
    ToolBar3 = new TXPToolBar(CoolBar3);
    ToolBar3->setObjectName("ToolBar3");
    cb->addWidget(ToolBar3);
    ToolButton1 = MakeToolButton(ToolBar3, "ToolButton1", QStringLiteral("Предыдущий"),
                                 QStringLiteral("Предыдущий вопрос - (F4)"),
                                 ToolPicture::Back);
    ToolButton2 = MakeToolButton(ToolBar3, "ToolButton2", QStringLiteral("Следующий"),
                                 QStringLiteral("Следующий вопрос - (F5)"),
                                 ToolPicture::Forward);
    ToolButton4 = MakeToolButton(ToolBar3, "ToolButton4", QStringLiteral("Завершить"),
                                 QStringLiteral("Завершить тестирование"),
                                 ToolPicture::Finish);
    CheckButton = MakeToolButton(ToolBar3, "CheckButton", QStringLiteral("Проверка"),
                                 QStringLiteral("Показать правильный ответ"),
                                 ToolPicture::Check);
    VideoButton = MakeToolButton(ToolBar3, "VideoButton", QStringLiteral("Файл"),
                                 QStringLiteral("Открыть прикрепленный файл..."),
                                 ToolPicture::File);
    ToolbarButton971 = MakeToolButton(ToolBar3, "ToolbarButton971", QStringLiteral("Помощь"),
                                      QStringLiteral("Помощь - (F1)"),
                                      ToolPicture::Help);
    CheckButton->setEnabled(false);
    VideoButton->setEnabled(false);
    // The buttons never fold away or run into each other: the question side keeps
    // room for all of them, however the column beside it is dragged.
    ToolBar3->setMinimumWidth(ToolBar3->sizeHint().width());
    connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
    connect(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(); });
    connect(ToolButton4, &QToolButton::clicked, this, [this] { ToolButton4Click(); });
    connect(CheckButton, &QToolButton::clicked, this, [this] { CheckButtonClick(); });
    connect(VideoButton, &QToolButton::clicked, this, [this] { VideoButtonClick(); });
    connect(ToolbarButton971, &QToolButton::clicked, this, [this] { Action1Execute(); });
    p5->addWidget(CoolBar3);
    TabControl5 = new QFrame(Panel5);
    TabControl5->setObjectName("TabControl5");
    TabControl5->setFrameShape(QFrame::StyledPanel);
    auto* t5 = new QVBoxLayout(TabControl5);
    t5->setContentsMargins(2, 2, 2, 2);
    ro = new RichView(TabControl5);
    ro->setObjectName("ro");
    ro->installEventFilter(this);
    ro->viewport()->installEventFilter(this);
    textViewports_[0] = ro->viewport();
    // The question text is sized by its lines: one line must fit without the
    // scroll area's own minimum getting in the way.
    ro->setMinimumHeight(16);
    t5->addWidget(ro);
    p5->addWidget(TabControl5, 1);

    Panel2 = new QFrame(Splitter1);
    Panel2->setObjectName("Panel2");
    // It takes the keys that a click into the question text leaves (that
    // text never keeps them); Tab passes it by, as it has nothing to show.
    Panel2->setFocusPolicy(Qt::ClickFocus);
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    Panels = new TAnswerPanels(Panel2);
    Panels->setObjectName("Panels");
    p2->addWidget(Panels);
    connect(Panels, &TAnswerPanels::answerChanged, this,
            [this](Question* q) { AnswerChanged(q); });
    connect(Panels, &TAnswerPanels::nextRequested, this, [this](bool onlyWhenEnabled) {
        if (!onlyWhenEnabled || ToolButton2->isEnabled())
            ToolButton2Click();
    });
    connect(Panels, &TAnswerPanels::previousRequested, this, [this] {
        if (ToolButton1->isEnabled())
            ToolButton1Click();
    });
    connect(Panels, &TAnswerPanels::finishRequested, this, [this] {
        if (ToolButton4->isEnabled())
            ToolButton4Click();
    });
    Splitter1->addWidget(Panel5);
    Splitter1->addWidget(Panel2);
    Splitter1->setStretchFactor(1, 1);

    Splitter2->addWidget(Panel17);
    Splitter2->addWidget(Panel3);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({249, 597});
    connect(Splitter2, &QSplitter::splitterMoved, this, [this] { Splitter2Moved(); });

    Panel1->hide();
    Panel3->hide();
}

void Tmf::FormCreate() {
    allCommands_ = veskor_settings::AllCommandsShown();
    const std::string temp = TempFolder();
    for (const char* f : {"shablon.arc", handoff::kPersonalResultFile, handoff::kUploadBodyFile,
                          "tree.bin", "tsize.bin", handoff::kRemoteLayoutFile, "informsize.bin",
                          "informtree.bin"})
        TempFiles << QString::fromStdString(temp + f);
    const std::string sysTemp = TempPath();
    for (const char* f : {"qpos.cfg", handoff::kResultBaseGroupsFile,
                          handoff::kResultBaseQuestionsFile, handoff::kResultBaseFile})
        TempFiles << QString::fromStdString(sysTemp + f);

    N5->menuAction()->setVisible(false);
    // A tool bar shows or hides its widgets through their actions.
    for (QAction* a : ToolBar3->actions())
        if (ToolBar3->widgetForAction(a) == ToolbarButton971)
            a->setVisible(false);
    // The program's title names its message boxes. It is not a display name:
    // the toolkit would append that to every window's title.
    QApplication::setApplicationName(windowTitle());

    Bitmap1 = LoadBitmapResource("BITMAP_1");
    Bitmap2 = LoadBitmapResource("BITMAP_2");

    // A missing or unreadable setting leaves the bordered window.
    N57->setChecked(veskor_settings::FullScreen.Get());
    ApplyFullScreen();
    Options1->setVisible(false);

    BuildInfoMenu();
    LoadDesktopView();
    LoadEmbeddedTests();

    for (TMemoryStream* s :
         {&TemplateCfg, &TemplateList1, &TemplateList2, &TemplateList4, &TemplateUsers})
        s->Clear();
}

void Tmf::ApplyFullScreen() {
    Qt::WindowFlags f = windowFlags();
    if (N57->isChecked())
        f |= Qt::FramelessWindowHint;
    else
        f &= ~Qt::FramelessWindowHint;
    if (f != windowFlags()) {
        const bool wasVisible = isVisible();
        setWindowFlags(f);
        if (wasVisible)
            show();
    }
}

void Tmf::FormShow() {
    N9->setEnabled(false);
    N4->setEnabled(false);
    N16->setEnabled(false);
    QApplication::restoreOverrideCursor();
    // Only a test opens by itself: a server of the switch's remote items is
    // asked for nothing until the user opens it.
    if (ListView1->count() > 0 && ItemImageIndex(ListView1->item(0)) > kImageRemote) {
        ListView1->setCurrentRow(0);
        try {
            ListView1DblClick();
        } catch (...) {
            // The desktop stays when the first test cannot be opened.
            qCWarning(lcVeskor) << "the first desktop test is not opened:"
                                << CurrentExceptionText().c_str();
        }
    }
}

void Tmf::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    // Open the first test once the window is on screen, so that the sign-in
    // and the progress window stand over it rather than alone.
    QMetaObject::invokeMethod(this, [this] { FormShow(); }, Qt::QueuedConnection);
}

void Tmf::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Every activation maximises the window.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !isMaximized())
        QTimer::singleShot(0, this, [this] { showMaximized(); });
}

void Tmf::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    FormResize();
}

void Tmf::Splitter2Moved() { FormResize(); }

void Tmf::FormResize() {
    if (inResize_)
        return;
    inResize_ = true;
    if (!ro->isHidden() && Panel1->isVisible()) {
        if (SplitterLeft() == 0)
            SetSplitterLeft(1);
        // Every resize comes here; the setting is written only when it changes.
        // A failed write is logged and tried again at the next resize.
        const int left = SplitterLeft();
        if (left != storedSplitterPos_ && veskor_settings::SplitterPos.Set(left))
            storedSplitterPos_ = left;
        // The question is laid out again at the new size; that is no new
        // showing of it, so its attachment is not opened again.
        const uint8_t autoOpen = AutoOpenAttachment;
        AutoOpenAttachment = 0;
        tvClick();
        AutoOpenAttachment = autoOpen;
    } else {
        ListView1->setResizeMode(QListView::Adjust);
        ListView1->doItemsLayout();
    }
    inResize_ = false;
}

int Tmf::SplitterLeft() const {
    const QList<int> s = Splitter2->sizes();
    return s.isEmpty() ? 0 : s[0];
}

void Tmf::SetSplitterLeft(int left) {
    const QList<int> s = Splitter2->sizes();
    int total = 0;
    for (int v : s)
        total += v;
    if (total <= 0)
        total = std::max(Splitter2->width(), left + 1);
    Splitter2->setSizes({left, std::max(0, total - left)});
    Panel17->resize(left, Panel17->height());
}

void Tmf::N57Click() {
    // The action has toggled its check already.
    SaveFullScreen();
    ApplyFullScreen();
    activateWindow();
    showMaximized();
}

void Tmf::SaveFullScreen() {
    // A failure is logged; the window keeps the mode for this run.
    veskor_settings::FullScreen.Set(N57->isChecked());
}

void Tmf::Action1Execute() {
    if (ListView1->isVisible()) {
        OpenHelpFile(ProgramFolder() + "VESKOR.HLP");
        return;
    }
    try {
        const std::string lib = ProgramFolder() + "VESKORHLP.DLL";
        std::unique_ptr<ResourceFile> pictures;
        try {
            pictures = std::make_unique<ResourceFile>(lib);
        } catch (const ResourceError&) {
            TestingMessage(QStringLiteral("Невозможно загрузить библиотеку VESKORHLP.DLL."), 2);
            return;
        }
        // The picture of the answer panel on screen.
        std::string name;
        for (auto [panel, picture] : {std::pair{"TabControl1", "VARIANT"},
                                      std::pair{"TabControl4", "LIST"},
                                      std::pair{"TabControl3", "ACCORD"},
                                      std::pair{"TabControl2", "KEYBOARD"}}) {
            auto* w = Panel2->findChild<QWidget*>(QString::fromLatin1(panel));
            if (w && w->isVisible()) {
                name = picture;
                break;
            }
        }
        if (name.empty())
            return;
        const auto bytes = pictures->Read(RT_BITMAP_TYPE, name);
        pictures.reset();
        QPixmap pic;
        if (!bytes || !pic.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                        static_cast<uint>(bytes->size())))
            return;
        TInfoForm w(this);
        w.SetPicture(pic);
        w.setWindowTitle(QStringLiteral("Помощь"));
        w.SetAutoSize(true);
        w.FitToPicture();
        ExecModal(w);
    } catch (...) {
        qCWarning(lcVeskor) << "the help picture is not shown:" << CurrentExceptionText().c_str();
    }
}

void Tmf::Exit1Click() { close(); }

void Tmf::closeEvent(QCloseEvent* e) {
    EnsureTestRead();
    if (Session.TestRunning && (!Session.NotCreditMode() || Session.CheckMode())) {
        TestingMessage(QStringLiteral("Идет тестирование!"), 0);
        e->ignore();
        return;
    }
    // The server's answer is not waited for: the result is kept on the disk,
    // the report follows, and the window closes after it.
    if (UploadWaiting()) {
        e->ignore();
        GiveUpUpload(true);
        return;
    }
    DeleteTempFiles();
    e->accept();
}

void Tmf::DeleteTempFiles() {
    for (const QString& f : TempFiles)
        if (QFile::exists(f))
            QFile::remove(f);
}

void Tmf::Terminate() {
    terminateRequested_ = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void Tmf::ReportError(const QString& context, const std::exception& e, const QString& lead) {
    const Failure f = TestingFailure(e);
    ReportFailure(context, dynamic_cast<const ShownError*>(&e) ? f : f.Within(lead));
}

bool VeskorStartUp(std::unique_ptr<Tmf>& form, TmfEnvironment env) {
    // The program's title, the toolkit's Russian texts and the dialog boxes'
    // title bars hold from the first message box on, the single-instance one
    // included.
    QApplication::setApplicationName(QStringLiteral("Тестирование"));
    LoadToolkitTranslations();
    WatchFixedDialogs();
    if (CheckAlreadyRunning("Veskor BOOK"))
        return false;
    form = std::make_unique<Tmf>(std::move(env));
    EnsureLoadingForm(form.get());
    EnsureCloseTestForm(form.get());
    form->show();
    return true;
}
