// The desktop face: the embedded tests, their opening by double-click or Enter,
// the view and font of the desktop.

#include "testing/ui/Main.h"

#include "common/ByteCursor.h"
#include "common/comtypes.h"
#include "common/HandOff.h"
#include "common/Log.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"
#include "testing/ui/CpText.h"
#include "testing/ui/Failures.h"
#include "testing/ui/Loading.h"
#include "testing/ui/VeskorSettings.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTreeWidget>

namespace {

// "Ошибка открытия теста." in code page 1251.
const char kTitleError[] =
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xEE\xF2\xEA\xF0\xFB\xF2\xE8\xFF \xF2\xE5\xF1\xF2\xE0.";
// Three data roles just past Qt::UserRole carry each desktop item's resource number, picture index
// and sub-item text. Every place that builds an item sets all three, and the Item* accessors read
// them back.
constexpr int kResourceRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSubItemRole = Qt::UserRole + 2;

// Where a test stream stores its title's length: after the version and 18
// bytes of the header.
constexpr int64_t kTitleLengthAt = 4 + 18;

}  // namespace

// Returns an empty string when the stream is not a test: exactly four bytes long, or a version
// outside the accepted range. LoadEmbeddedTests skips such resources. A damaged title instead
// gives kTitleError, so that item still appears under the error title.
std::string ReadTestTitle(TStream& stream) {
    try {
        // Four bytes hold no more than the version, so there is no title to read.
        if (stream.Size() == 4)
            return {};
        stream.Seek(0);
        const int32_t version = stream.ReadInt();
        if (version < kTestVersionMin || version > kTestVersionMax)
            return {};
        // The title length sits at byte 22. Example: with a length of 6 the title fills bytes 26
        // to 31.
        stream.Seek(kTitleLengthAt);
        const int32_t n = stream.ReadInt();
        // A length beyond the stream is a damaged test, not a short title.
        if (n < 0 || n > stream.Remaining())
            return kTitleError;
        // The buffer is sized from the checked length, so a read can never run past the stream.
        std::string title(static_cast<size_t>(n), '\0');
        if (n > 0 && stream.Read(title.data(), title.size()) != title.size())
            return kTitleError;
        return std::string(CutAtZero(title));
    } catch (const std::exception& e) {
        qCWarning(lcVeskor) << "test title not read:" << e.what();
        return kTitleError;
    }
}

// The book name is a 32-bit length followed by that many bytes, starting at offset 0. A negative
// length, a length past the end, a short read or an exception all give an empty name.
std::string ReadBookName(TStream& stream) {
    try {
        stream.Seek(0);
        const int32_t n = stream.ReadInt();
        if (n < 0 || n > stream.Remaining())
            return {};
        std::string s(static_cast<size_t>(n), '\0');
        if (n > 0 && stream.Read(s.data(), s.size()) != s.size())
            return {};
        return std::string(CutAtZero(s));
    } catch (const std::exception& e) {
        qCWarning(lcVeskor) << "book name not read:" << e.what();
        return {};
    }
}

// Skips the version and the title, then returns the second number after the title, or the first
// one when fewer than four bytes follow it. On an early stop it returns the last value read.
// Example: a title length of 5 leads to reads at bytes 31 and 35. If that length is out of range,
// the 5 itself is returned.
int32_t ReadTestKind(TStream& stream) {
    int32_t last = 0;
    try {
        stream.Seek(0);
        last = stream.ReadInt();
        stream.Seek(kTitleLengthAt);
        const int32_t n = stream.ReadInt();
        last = n;
        if (n < 0 || n > stream.Remaining())
            return last;
        // Seeks past the title bytes from the current position, just after the length.
        stream.Seek(stream.Position() + n);
        last = stream.ReadInt();
        if (stream.Remaining() < 4)
            return last;
        last = stream.ReadInt();
    } catch (const std::exception& e) {
        // A throw on the very first read leaves last at 0, which ImageForMode shows as credit.
        qCWarning(lcVeskor) << "test mode not read, the last value read stands:" << e.what();
    }
    return last;
}

namespace {

// Desktop picture of a test by its mode. Modes outside 0..2 would reach the
// launcher pictures (a negative mode) or none at all, so they take the look of
// the nearest mode: not above zero is credit, above one is training.
int ImageForMode(int32_t mode) {
    // Example: mode -3 and mode 0 both return kImageCredit, and mode 7 returns kImageTraining.
    if (mode <= 0)
        return kImageCredit;
    if (mode == 1)
        return kImageCheck;
    return kImageTraining;
}

// Draws a 32×32 page: a white rounded sheet, a coloured band across the top and four grey ruled
// lines at y 14, 18, 22 and 26. The index is clamped to 0..5, so index 9 takes the last colour and
// -1 the first.
QIcon DesktopPicture(int index) {
    static const QColor colours[] = {QColor(0x60, 0x80, 0xC0), QColor(0x80, 0x60, 0xA0),
                                     QColor(0x40, 0x90, 0x90), QColor(0xC0, 0x30, 0x30),
                                     QColor(0xD0, 0x90, 0x20), QColor(0x30, 0x90, 0x40)};
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    g.setBrush(Qt::white);
    // The half-pixel offsets put the 1-pixel pen on pixel centres, so the edges are drawn sharp
    // rather than smeared over two pixels.
    g.drawRoundedRect(QRectF(5.5, 2.5, 21, 27), 2, 2);
    g.setBrush(colours[std::clamp(index, 0, 5)]);
    g.drawRect(QRectF(5.5, 2.5, 21, 7));
    g.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    for (int y = 14; y <= 26; y += 4)
        g.drawLine(9, y, 23, y);
    return QIcon(p);
}

// The desktop needs of a test only its title and kind, which its first bytes
// hold; reading every test whole for them made a large test slow to start.
constexpr size_t kTestHeadBytes = 4096;

// The first bytes of a test resource, enough for ReadTestTitle and ReadTestKind:
// the whole resource when its title runs past the head.
std::optional<std::string> ReadTestHead(const TmfEnvironment& env, const std::string& name) {
    // A head shorter than requested is taken as the whole resource and returned as it is. So are
    // an absent resource and any resource of up to 4 KB.
    auto head = env.ReadResourceHead(name, kTestHeadBytes);
    if (!head || head->size() < kTestHeadBytes)
        return head;
    // version, 18 bytes, the title's length, the title, the two numbers
    // ReadTestKind takes after it
    TMemoryStream s(std::move(*head));
    s.Seek(kTitleLengthAt);
    const int64_t titleLength = s.ReadInt();
    // Checks that the head covers the title and the two numbers after it. Example: a title of 100
    // bytes needs 26 + 100 + 8 = 134 bytes, which fits in 4096. A title of 5000 bytes, or a
    // negative length, falls through to reading the whole resource.
    if (titleLength >= 0 && s.Position() + titleLength + 8 <= s.Size())
        return std::move(s.Data());
    return env.ReadResource(name);
}

// Writes the resource read through the given function to path. A missing resource writes nothing,
// and any exception from reading or writing is logged and swallowed, so the desktop still loads.
void SaveResourceFile(const std::function<std::optional<std::string>(const std::string&)>& read,
                      const char* resource, const std::string& path) {
    try {
        const auto data = read(resource);
        if (data)
            WriteWholeFile(path, *data, Durability::Temporary);
    } catch (...) {
        qCWarning(lcVeskor) << "resource" << resource << "not saved as" << path.c_str() << ":"
                            << CurrentExceptionText().c_str();
    }
}

}  // namespace

// A null item gives resource 0, the same value remote and file items carry.
int Tmf::ItemResourceNumber(const QListWidgetItem* item) {
    return item ? item->data(kResourceRole).toInt() : 0;
}

int Tmf::ItemImageIndex(const QListWidgetItem* item) {
    return item ? item->data(kImageRole).toInt() : -1;
}

QString Tmf::ItemSubItem(const QListWidgetItem* item) {
    return item ? item->data(kSubItemRole).toString() : QString();
}

// Stores the same three roles as LoadEmbeddedTests, so items added this way open by the same rules
// in ListView1DblClick.
QListWidgetItem* Tmf::AddDesktopItem(int image, const QString& caption, const QString& subItem,
                                     int resource) {
    auto* item = new QListWidgetItem(DesktopPicture(image), caption);
    item->setData(kResourceRole, resource);
    item->setData(kImageRole, image);
    item->setData(kSubItemRole, subItem);
    ListView1->addItem(item);
    return item;
}

// Fills the desktop from scratch with one item per readable embedded test in the inclusive
// resource range. It then adds the remote items, reads the book name, copies two resources out as
// files and hides a fixed set of menu actions.
void Tmf::LoadEmbeddedTests() {
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->clear();
    N27->setVisible(false);
    for (int n = handoff::kFirstTestResource; n <= handoff::kLastTestResource; ++n) {
        // Each resource has its own try, so one damaged test is logged and skipped without losing
        // the rest.
        try {
            auto data = ReadTestHead(env_, handoff::TestResourceName(n));
            if (!data)
                continue;
            TMemoryStream stream(std::move(*data));
            const std::string title = ReadTestTitle(stream);
            // Resources whose title reads empty are not tests and get no item.
            if (title.empty())
                continue;
            const int image = ImageForMode(ReadTestKind(stream));
            auto* item = new QListWidgetItem(DesktopPicture(image), FromCp(title));
            // Keeping the resource number lets a later double-click load the full test rather than
            // this head.
            item->setData(kResourceRole, n);
            item->setData(kImageRole, image);
            item->setData(kSubItemRole, QString());
            ListView1->addItem(item);
        } catch (...) {
            qCWarning(lcVeskor) << "desktop: resource" << handoff::TestResourceName(n).c_str()
                                << "skipped:" << CurrentExceptionText().c_str();
        }
    }
    // With every command shown, each server of the list gets a remote-testing item.
    if (allCommands_)
        for (const QString& caption : RemoteServerCaptions()) {
            // Remote items carry resource 0 and the kImageRemote picture. ListView1DblClick routes
            // them by that picture, passing the caption on to StartRemoteTesting.
            auto* item = new QListWidgetItem(DesktopPicture(kImageRemote), caption);
            item->setData(kResourceRole, 0);
            item->setData(kImageRole, kImageRemote);
            item->setData(kSubItemRole, QString());
            ListView1->addItem(item);
        }
    try {
        // Without the resource, BookName keeps its previous value.
        if (const auto name = env_.ReadResource(handoff::kBookNameResource)) {
            TMemoryStream s(*name);
            BookName = ReadBookName(s);
        }
    } catch (...) {
        qCWarning(lcVeskor) << "desktop: the book name is not read:"
                            << CurrentExceptionText().c_str();
    }
    TempFiles << QString::fromStdString(TempPath() + handoff::kRegistrationLayoutFile);
    // The layout and examinee resources are written as files. A missing resource writes nothing.
    SaveResourceFile(env_.ReadResource, handoff::kBookCfgResource,
                     ProgramFolder() + handoff::kRegistrationLayoutFile);
    TempFiles << QString::fromStdString(TempPath() + handoff::kExamineesFile);
    SaveResourceFile(env_.ReadResource, handoff::kBookUserResource,
                     ProgramFolder() + handoff::kExamineesFile);

    // These sixteen actions are hidden before ShowAllCommands runs.
    for (QAction* a : {N31, N2, N28, N32, N33, N34, N1, N35, N37, N49, N18, N19, N20, N50, N59,
                       N41})
        a->setVisible(false);
    ShowAllCommands();
}

// Routes the selected item by its picture index: remote items start remote testing, the local-test
// launcher runs N31Click, other pictures at or below kImageRemote are ignored, and the rest open a
// test. It throws when a test resource is missing; ListView1KeyUp catches that.
void Tmf::ListView1DblClick() {
    QListWidgetItem* item = ListView1->currentItem();
    if (!item || !item->isSelected())
        return;
    const int image = ItemImageIndex(item);
    if (image == kImageRemote) {
        StartRemoteTesting(item->text());
        return;
    }
    if (image == kImageLocalTest) {
        N31Click();
        return;
    }
    // The local-results launcher is never placed on the desktop by this program.
    if (image <= kImageRemote)
        return;
    // Opening a local test clears any remote mode left from before.
    RemoteMode = 0;
    const int n = ItemResourceNumber(item);
    // An item added from a file opens that file.
    if (n == 0 && !ItemSubItem(item).isEmpty()) {
        RunTestFile(ItemSubItem(item));
        return;
    }
    bool opened = false;
    // A mapped view is preferred when MapResource is set and returns one; its owner is handed over
    // together with the bytes. Otherwise, including when the mapping returns nothing, the whole
    // resource is read into memory.
    if (auto view = env_.MapResource ? env_.MapResource(handoff::TestResourceName(n)) : std::nullopt) {
        opened = OpenTestBytes(std::move(view->Owner), view->Bytes);
    } else {
        auto data = env_.ReadResource(handoff::TestResourceName(n));
        if (!data)
            throw std::runtime_error("the test resource " + handoff::TestResourceName(n) + " is missing");
        TMemoryStream stream(std::move(*data));
        opened = OpenTest(stream);
    }
    // On failure the user is told, and the loading form is closed so it does not stay on screen.
    if (!opened) {
        TestingMessage(
            QStringLiteral("Невозможно открыть тест, либо тестирование прервано пользователем."),
            2);
        CloseLoadingForm();
    }
}

// Uses the kImageCheck picture rather than kImageRemote, with resource 0 and an empty sub-item, so
// ListView1DblClick never routes it to StartRemoteTesting.
void Tmf::AddRemoteDesktopItem(const QString& title) {
    auto* item = new QListWidgetItem(DesktopPicture(kImageCheck), title);
    item->setData(kResourceRole, 0);
    item->setData(kImageRole, int(kImageCheck));
    item->setData(kSubItemRole, QString());
    ListView1->addItem(item);
}

// All four actions are disabled first, then enabled together only for a selected item whose
// picture is above kImageRemote. Return or Enter then opens the item as a double-click would,
// reporting any exception rather than letting it escape.
void Tmf::ListView1KeyUp(int key) {
    N22->setEnabled(false);
    N35->setEnabled(false);
    N20->setEnabled(false);
    N34->setEnabled(false);
    QListWidgetItem* item = ListView1->currentItem();
    if (item && item->isSelected() && ItemImageIndex(item) > kImageRemote)
        N22->setEnabled(true);
    N35->setEnabled(N22->isEnabled());
    N20->setEnabled(N22->isEnabled());
    N34->setEnabled(N22->isEnabled());
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        try {
            ListView1DblClick();
        } catch (const std::exception& e) {
            ReportError(QStringLiteral("desktop item not opened"), e, kCannotOpenTest);
        }
    }
}

// Unlike the key and popup handlers, this enables N22 for any selected item that is not remote,
// whatever its picture. It also shows the item's sub-item text, or the remote-testing text, in the
// first status-bar panel when that panel exists.
void Tmf::ListView1Click() {
    for (QAction* a : {N22, N35, N20, N34})
        a->setEnabled(false);
    QListWidgetItem* item = ListView1->currentItem();
    auto* panel0 = SBar->findChild<QLabel*>("SBarPanel0");
    if (item && item->isSelected()) {
        const int image = ItemImageIndex(item);
        if (panel0)
            panel0->setText(image == kImageRemote
                                ? QStringLiteral("Удаленное тестирование через Internet")
                                : item->data(kSubItemRole).toString());
        if (image != kImageRemote)
            N22->setEnabled(true);
    } else if (panel0) {
        // No item chosen: no path of one stays behind.
        panel0->clear();
    }
    N35->setEnabled(N22->isEnabled());
    N20->setEnabled(N22->isEnabled());
    N34->setEnabled(N22->isEnabled());
}

// Applies the same enabling rule as ListView1KeyUp before showing the popup. pos is mapped from
// the viewport to screen coordinates.
void Tmf::ListView1ContextPopup(const QPoint& pos) {
    for (QAction* a : {N22, N35, N20, N34})
        a->setEnabled(false);
    QListWidgetItem* item = ListView1->currentItem();
    if (item && item->isSelected() && ItemImageIndex(item) > kImageRemote)
        N22->setEnabled(true);
    N35->setEnabled(N22->isEnabled());
    N20->setEnabled(N22->isEnabled());
    N34->setEnabled(N22->isEnabled());
    PopupMenu3->popup(ListView1->viewport()->mapToGlobal(pos));
}

// ---- Desktop view ------------------------------------------------------------

bool Tmf::DesktopIconView() const { return ListView1->viewMode() == QListView::IconMode; }

// Qt's pointSize returns -1 when the font was set in pixels.
int Tmf::DesktopFontSize() const { return ListView1->font().pointSize(); }

namespace {
// Copies the current font so only the size changes and the family and style are kept.
void SetListFont(QListWidget* list, int points) {
    QFont f = list->font();
    f.setPointSize(points);
    list->setFont(f);
}
}  // namespace

// The icons value is written first, since LoadDesktopView honours the stored view only when that
// value exists. If the first write fails, nothing is stored.
void Tmf::SaveDesktopView(bool icons, bool list, bool large, bool medium, bool normal) {
    using namespace veskor_settings;
    const std::pair<const Setting<bool>*, bool> values[] = {
        {&DesktopIcons, icons},
        {&DesktopList, list},
        {&DesktopFontNormal, normal},
        {&DesktopFontMedium, medium},
        {&DesktopFontLarge, large}};
    // A failed write is logged and ends the saving; the desktop keeps its look
    // for this run.
    for (const auto& [setting, on] : values)
        if (!setting->Set(on))
            return;
}

void Tmf::ViewIcons() {
    ListView1->setViewMode(QListView::IconMode);
    // Icon mode always uses 8 points and a 150×80 grid. The font choice is kept in the menus for
    // list mode.
    ListView1->setGridSize(QSize(150, 80));
    // The list view set these for itself; icons stand side by side again.
    ListView1->setFlow(QListView::LeftToRight);
    ListView1->setWrapping(true);
    SetListFont(ListView1, 8);
    N61->setChecked(true);
    N69->setChecked(true);
    N62->setChecked(false);
    N70->setChecked(false);
    SaveDesktopView(true, false, N66->isChecked(), N65->isChecked(), N64->isChecked());
}

void Tmf::ViewList() {
    ListView1->setViewMode(QListView::ListMode);
    // An empty QSize removes the icon grid, so list rows take their natural height.
    ListView1->setGridSize(QSize());
    ListView1->setFlow(QListView::TopToBottom);
    ListView1->setWrapping(false);
    N62->setChecked(true);
    N70->setChecked(true);
    N61->setChecked(false);
    N69->setChecked(false);
    // Example: with large checked the list uses 16 points, with medium 12, and otherwise 8.
    SetListFont(ListView1, N66->isChecked() ? 16 : N65->isChecked() ? 12 : 8);
    SaveDesktopView(false, true, N66->isChecked(), N65->isChecked(), N64->isChecked());
}

namespace {
// Each font choice is shown by two actions kept in step. on1 and on2 are checked, and every action
// in off is cleared.
void MarkFont(QAction* on1, QAction* on2, std::initializer_list<QAction*> off) {
    on1->setChecked(true);
    on2->setChecked(true);
    for (QAction* a : off)
        a->setChecked(false);
}
}  // namespace

void Tmf::FontNormal() {
    // 8 points suits both views, so unlike medium and large this applies in icon mode too.
    SetListFont(ListView1, 8);
    MarkFont(N64, N71, {N65, N72, N66, N73});
    SaveDesktopView(N61->isChecked(), N62->isChecked(), false, false, true);
}

void Tmf::FontMedium() {
    if (!DesktopIconView())
        SetListFont(ListView1, 12);
    MarkFont(N65, N72, {N64, N71, N66, N73});
    SaveDesktopView(N61->isChecked(), N62->isChecked(), false, true, false);
}

void Tmf::FontLarge() {
    if (!DesktopIconView())
        SetListFont(ListView1, 16);
    MarkFont(N66, N73, {N64, N71, N65, N72});
    SaveDesktopView(N61->isChecked(), N62->isChecked(), true, false, false);
}

// Starts from icons and normal font, then overrides with the stored values when present. If
// neither view ends up checked, the list keeps its current mode. In list mode with no font
// checked, the font is left unchanged.
void Tmf::LoadDesktopView() {
    N61->setChecked(true);
    N69->setChecked(true);
    N62->setChecked(false);
    N70->setChecked(false);
    N64->setChecked(true);
    N71->setChecked(true);
    for (QAction* a : {N65, N72, N66, N73})
        a->setChecked(false);
    // The stored view counts only when its first value is there; a value
    // missing after it reads as unchecked.
    using namespace veskor_settings;
    if (const auto icons = DesktopIcons.Find()) {
        N61->setChecked(*icons);
        N62->setChecked(DesktopList.Get());
        N64->setChecked(DesktopFontNormal.Get());
        N65->setChecked(DesktopFontMedium.Get());
        N66->setChecked(DesktopFontLarge.Get());
        N69->setChecked(N61->isChecked());
        N70->setChecked(N62->isChecked());
        N71->setChecked(N64->isChecked());
        N72->setChecked(N65->isChecked());
        N73->setChecked(N66->isChecked());
    }
    if (N61->isChecked()) {
        ListView1->setViewMode(QListView::IconMode);
        ListView1->setGridSize(QSize(150, 80));
        ListView1->setFlow(QListView::LeftToRight);
        ListView1->setWrapping(true);
        SetListFont(ListView1, 8);
    } else if (N62->isChecked()) {
        ListView1->setViewMode(QListView::ListMode);
        ListView1->setGridSize(QSize());
        ListView1->setFlow(QListView::TopToBottom);
        ListView1->setWrapping(false);
        if (N64->isChecked())
            SetListFont(ListView1, 8);
        else if (N65->isChecked())
            SetListFont(ListView1, 12);
        else if (N66->isChecked())
            SetListFont(ListView1, 16);
    }
}
