#include "testing/ui/AnswerPanelsLists.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

namespace {

constexpr int kMarkSize = 32;

QFont ListFont() {
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("DejaVu Sans")});
    f.setPixelSize(16);
    return f;
}

// Number of extra lines a text of width w takes when each line holds avail
// pixels; computed rather than looped so a zero-width list stays cheap.
int ExtraLines(int w, int avail) {
    if (avail < 1)
        avail = 1;
    if (w <= avail)
        return 0;
    return (w - 1) / avail;
}

QString Bulleted(const QString& text) { return QStringLiteral("\u2022 ") + text; }

class VariantDelegate : public QStyledItemDelegate {
public:
    explicit VariantDelegate(TAnswerListBox* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->save();
        QRect r = option.rect;
        const bool marked = option.state & QStyle::State_Selected;
        const int y = r.height() / 2 - 16 + r.top();
        p->drawPixmap(r.left(), y, list_->MarkPicture(marked));
        r.setLeft(r.left() + kMarkSize);
        // A marked variant shows no highlight bar: its mark is the picture alone.
        p->fillRect(r, marked ? QColor(Qt::white) : option.palette.base().color());
        p->setPen(marked ? QColor(Qt::black) : option.palette.text().color());
        p->setFont(list_->font());
        // The current variant, which Space marks, shows a focus frame.
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(option.palette.text().color(), 1, Qt::DotLine));
            p->drawRect(r.adjusted(0, 0, -1, -1));
            p->setPen(marked ? QColor(Qt::black) : option.palette.text().color());
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (p->fontMetrics().horizontalAdvance(text) <= r.width())
            r.setTop(r.top() + 6);
        p->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {option.rect.width(), index.data(TAnswerListBox::kHeightRole).toInt()};
    }

private:
    TAnswerListBox* list_;
};

class TextDelegate : public QStyledItemDelegate {
public:
    explicit TextDelegate(TAnswerListBox* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        p->setPen(selected ? option.palette.highlightedText().color()
                           : option.palette.text().color());
        p->setFont(list_->font());
        p->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    Bulleted(index.data(Qt::DisplayRole).toString()));
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(option.palette.text().color(), 1, Qt::DotLine));
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {option.rect.width(), index.data(TAnswerListBox::kHeightRole).toInt()};
    }

private:
    TAnswerListBox* list_;
};

}  // namespace

QPixmap DrawnCheckMark(bool marked) {
    QPixmap pm(kMarkSize, kMarkSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(7.5, 7.5, 17, 17);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(Qt::white);
    p.drawRect(box);
    if (marked) {
        p.setPen(QPen(QColor(0x00, 0x80, 0x00), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {{10.5, 16.5}, {14.5, 21}, {22, 10.5}};
        p.drawPolyline(tick, 3);
    }
    return pm;
}

TAnswerListBox::TAnswerListBox(Look look, QWidget* parent) : QListWidget(parent), look_(look) {
    setFont(ListFont());
    setFrameShape(look == Look::Variants ? QFrame::NoFrame : QFrame::StyledPanel);
    setSelectionMode(look == Look::Variants ? QAbstractItemView::MultiSelection
                                            : QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(true);
    if (look == Look::Variants)
        setItemDelegate(new VariantDelegate(this));
    else
        setItemDelegate(new TextDelegate(this));
    marked_ = DrawnCheckMark(true);
    unmarked_ = DrawnCheckMark(false);
}

// A list shows the focus on its current line; an empty one (no match set
// yet) on the place of its first line, as the system's list boxes do.
void TAnswerListBox::paintEvent(QPaintEvent* e) {
    QListWidget::paintEvent(e);
    if (count() > 0 || !hasFocus())
        return;
    QPainter p(viewport());
    QStyleOptionFocusRect o;
    o.initFrom(this);
    o.rect = QRect(0, 0, viewport()->width(), fontMetrics().height() + 4);
    o.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
}

void TAnswerListBox::focusInEvent(QFocusEvent* e) {
    QListWidget::focusInEvent(e);
    if (count() == 0)
        viewport()->update();
}

void TAnswerListBox::focusOutEvent(QFocusEvent* e) {
    QListWidget::focusOutEvent(e);
    if (count() == 0)
        viewport()->update();
}

void TAnswerListBox::SetMarkPictures(const QPixmap& marked, const QPixmap& unmarked) {
    marked_ = marked.isNull() ? DrawnCheckMark(true) : marked;
    unmarked_ = unmarked.isNull() ? DrawnCheckMark(false) : unmarked;
    viewport()->update();
}

int TAnswerListBox::MeasureItem(const QString& text) const {
    const QFontMetrics fm(font());
    if (look_ == Look::Variants) {
        const int extra = ExtraLines(fm.horizontalAdvance(text), width() - 36);
        if (extra == 0)
            return 32;
        return 40 + 20 * (extra - 1);
    }
    return 20 + 20 * ExtraLines(fm.horizontalAdvance(Bulleted(text)), width());
}

void TAnswerListBox::AddItem(const QString& text) {
    auto* item = new QListWidgetItem(text);
    item->setData(kHeightRole, MeasureItem(text));
    addItem(item);
}

int TAnswerListBox::ItemIndex() const {
    const auto sel = selectionModel()->selectedRows();
    if (sel.isEmpty())
        return -1;
    return sel.first().row();
}

void TAnswerListBox::SetItemIndex(int row) {
    if (row < 0 || row >= count()) {
        clearSelection();
        return;
    }
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void TAnswerListBox::mousePressEvent(QMouseEvent* e) {
    if (look_ != Look::Variants) {
        QListWidget::mousePressEvent(e);
        return;
    }
    // The marks change only through the panel's rules, once per press. Only
    // the left button marks: a right or middle press leaves marks and the
    // current variant alone.
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (!idx.isValid())
        return;
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    if (OnItemPress)
        OnItemPress(idx.row());
}

void TAnswerListBox::mouseReleaseEvent(QMouseEvent* e) {
    if (look_ != Look::Variants)
        QListWidget::mouseReleaseEvent(e);
}

void TAnswerListBox::mouseMoveEvent(QMouseEvent* e) {
    if (look_ != Look::Variants)
        QListWidget::mouseMoveEvent(e);
}

void TAnswerListBox::mouseDoubleClickEvent(QMouseEvent* e) {
    if (look_ == Look::Variants) {
        // The second press of a double-click is a press like any other.
        mousePressEvent(e);
        return;
    }
    QListWidget::mouseDoubleClickEvent(e);
    if (OnDblClick)
        OnDblClick();
}

void TAnswerListBox::keyPressEvent(QKeyEvent* e) {
    keyUp_.Accept(this, e);
    if (OnKeyDown && OnKeyDown(e))
        return;
    if (look_ == Look::Variants) {
        // Moving the focus never changes a mark.
        QAbstractItemView::CursorAction action;
        switch (e->key()) {
        case Qt::Key_Up: action = MoveUp; break;
        case Qt::Key_Down: action = MoveDown; break;
        case Qt::Key_Home: action = MoveHome; break;
        case Qt::Key_End: action = MoveEnd; break;
        case Qt::Key_PageUp: action = MovePageUp; break;
        case Qt::Key_PageDown: action = MovePageDown; break;
        case Qt::Key_Space: e->accept(); return;
        default: QListWidget::keyPressEvent(e); return;
        }
        const QModelIndex idx = moveCursor(action, e->modifiers());
        if (idx.isValid())
            selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
        e->accept();
        return;
    }
    QListWidget::keyPressEvent(e);
}

void TAnswerListBox::keyReleaseEvent(QKeyEvent* e) {
    if (keyUp_.Accept(this, e) && OnKeyUp)
        OnKeyUp(e);
    QListWidget::keyReleaseEvent(e);
}
