// The colour schemes of the window and the no-copy mode.
#include "textbook/ui/MainForm.h"

#include "textbook/ui/BookPage.h"
#include "textbook/ui/BookWidgets.h"

#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWebEngineView>

namespace {

QColor ToColor(uint32_t c, const QPalette& pal) {
    if (c == clBtnFace)
        return pal.color(QPalette::Button);
    if (c == clWindow)
        return QColor(Qt::white);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void SetBackground(QWidget* w, const QColor& colour, QPalette::ColorRole role) {
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace

void TMainForm::ApplyColorScheme(uint8_t scheme) {
    const ColorSchemeLook look = SchemeLook(scheme);
    look_ = look;
    // An unknown scheme keeps the tool bars as designed (the three panels).
    if (look.Known) {
        ToolBar1->setVisible(look.ToolBar == ToolBarKind::Standard);
        Panel4->setVisible(look.ToolBar == ToolBarKind::Panel4);
        Panel5->setVisible(look.ToolBar == ToolBarKind::Panel5);
        Panel6->setVisible(look.ToolBar == ToolBarKind::Panel6);
    }
    const QPalette& pal = palette();
    const QColor caption = ToColor(look.CaptionGradient, pal);
    Panel2->SetGradientColor(caption);
    Panel3->SetGradientColor(caption);
    const QColor pane = ToColor(look.PaneColor, pal);
    SetBackground(ItemsTree, pane, QPalette::Base);
    SetBackground(ItemsTree->viewport(), pane, QPalette::Base);
    // The row drawing marks the selection; the style's own highlight stays out.
    SetBackground(ItemsTree, pane, QPalette::Highlight);
    if (look.Known) {
        SetBackground(PanelSeek, pane, QPalette::Window);
        SetBackground(ComboBox1, pane, QPalette::Base);
        SetBackground(ComboBox1, pane, QPalette::Button);
    }
    // A style sheet here would hand the panes back their first palettes each
    // time it is set again; the handle's own palette changes only the handle.
    for (int i = 1; i < Splitter1->count(); ++i)
        SetBackground(Splitter1->handle(i), ToColor(look.SplitterColor, pal), QPalette::Window);
    ItemsTree->viewport()->update();
}

void TMainForm::SetNoCopy(bool on) {
    if (on == noCopy_)
        return;
    noCopy_ = on;
    Page->SetNoCopy(on);
    wb2->setContextMenuPolicy(on ? Qt::NoContextMenu : Qt::CustomContextMenu);
    if (on) {
        for (QObject* child : wb2->findChildren<QWidget*>())
            child->installEventFilter(this);
        clipboard_ = QApplication::clipboard();
        connect(clipboard_, &QClipboard::dataChanged, this, &TMainForm::OnClipboardChanged);
        connect(clipboard_, &QClipboard::selectionChanged, this, &TMainForm::OnClipboardChanged);
        OnClipboardChanged();
    } else if (clipboard_) {
        disconnect(clipboard_, nullptr, this, nullptr);
        clipboard_ = nullptr;
    }
}

void TMainForm::OnClipboardChanged() {
    // Emptying the clipboard announces a change of its own; an empty
    // clipboard, or a change made while emptying, is left alone, so the two
    // never chase each other.
    if (!noCopy_ || !clipboard_ || clearingClipboard_)
        return;
    clearingClipboard_ = true;
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard_->supportsSelection())
            continue;
        const QMimeData* data = clipboard_->mimeData(mode);
        if (data && !data->formats().isEmpty())
            clipboard_->clear(mode);
    }
    clearingClipboard_ = false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == ItemsTree && type == QEvent::KeyPress) {
        keyNavigation_ = true;
        QTimer::singleShot(0, this, [this] { keyNavigation_ = false; });
    } else if (watched == ItemsTree->viewport() && type == QEvent::MouseButtonPress) {
        keyNavigation_ = false;
    }
    if (noCopy_) {
        auto* w = qobject_cast<QWidget*>(watched);
        const bool inPage = w && (w == wb2 || wb2->isAncestorOf(w));
        if (inPage && type == QEvent::ChildAdded) {
            // The engine makes its render widget later; it gets the filter too.
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                child->installEventFilter(this);
        }
        if (inPage && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseButtonDblClick)) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
                return true;
        }
        if (inPage && type == QEvent::ContextMenu)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
