#include "testing/ui/Select.h"

#include "common/ui/Themed.h"
#include "platform/DialogRules.h"
#include "testing/core/SignIn.h"
#include "testing/ui/CpText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TSelectForm> SelectForm;

TSelectForm* EnsureSelectForm(QWidget* owner) {
    if (!SelectForm) {
        QWidget* parent = owner;
        if (owner && owner->parentWidget())
            parent = owner->parentWidget()->window();
        SelectForm = new TSelectForm(parent);
    }
    return SelectForm;
}

namespace {
QIcon PersonIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x60, 0xB0));
    p.drawEllipse(QRectF(5, 1, 6, 6));
    p.drawRoundedRect(QRectF(2.5, 8, 11, 7), 3, 3);
    return QIcon(pm);
}
}  // namespace

TSelectForm::TSelectForm(QWidget* owner) : QDialog(owner) {
    setObjectName("SelectForm");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    ImageList1 << PersonIcon();

    lv = new TXPListView(this);
    lv->setObjectName("lv");
    lv->AddColumn(QString(), 70);
    lv->AddColumn(QString(), 570);
    lv->header()->setSectionsClickable(true);
    lv->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName("Button2");
    SetDefaultButton(*this, Button1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* v = new QVBoxLayout(this);
    v->addWidget(lv);
    v->addLayout(buttons);
    setFixedSize(663, 449);

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(lv, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(lv->header(), &QHeaderView::sectionClicked, this, &TSelectForm::lvColumnClick);
}

void TSelectForm::ClearRows() { lv->clear(); }

QTreeWidgetItem* TSelectForm::AddRow(const QString& text, int image, const QVariant& data) {
    auto* item = new QTreeWidgetItem(lv);
    item->setText(1, text);
    if (image >= 0 && image < ImageList1.size())
        item->setIcon(0, ImageList1[image]);
    item->setData(0, Qt::UserRole, data);
    return item;
}

void TSelectForm::SetColumnCaptions(const QString& col0, const QString& col1) {
    lv->headerItem()->setText(0, col0);
    lv->headerItem()->setText(1, col1);
}

int TSelectForm::RowCount() const { return lv->topLevelItemCount(); }
QTreeWidgetItem* TSelectForm::Row(int i) const { return lv->topLevelItem(i); }

QTreeWidgetItem* TSelectForm::Selected() const {
    const auto sel = lv->selectedItems();
    return sel.isEmpty() ? nullptr : sel.first();
}

void TSelectForm::SortRows() {
    // The comparison is the class library's CompareText over code-page bytes.
    std::vector<ChooserRow> rows;
    QList<QTreeWidgetItem*> items;
    while (lv->topLevelItemCount() > 0)
        items << lv->takeTopLevelItem(0);
    for (int i = 0; i < items.size(); ++i)
        rows.push_back({ToCp(items[i]->text(0)), ToCp(items[i]->text(1)), i});
    SortChooserRows(rows, SortColumn);
    for (const auto& r : rows)
        lv->addTopLevelItem(items[r.Ref]);
}

void TSelectForm::FormShow() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SortColumn = 1;
    SortRows();
    for (int i = 0; i < RowCount(); ++i)
        Row(i)->setText(0, QString::number(i + 1));
    if (RowCount() > 0) {
        lv->setCurrentItem(Row(0));
        Row(0)->setSelected(true);
    }
    lv->setFocus();
    QApplication::restoreOverrideCursor();
}

void TSelectForm::lvColumnClick(int column) {
    QTreeWidgetItem* keep = Selected();
    SortColumn = column;
    SortRows();
    if (keep) {
        lv->setCurrentItem(keep);
        keep->setSelected(true);
    }
}

bool TSelectForm::SelectByFirstChar(QChar ch) {
    const QString key = QString(ch).toUpper();
    for (int i = 0; i < RowCount(); ++i) {
        if (Row(i)->text(1).toUpper().startsWith(key)) {
            lv->setCurrentItem(Row(i));
            Row(i)->setSelected(true);
            lv->setFocus();
            lv->scrollToItem(Row(i));
            return true;
        }
    }
    return false;
}

void TSelectForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

bool TSelectForm::eventFilter(QObject* o, QEvent* e) {
    if (o == lv && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const QString t = ke->text();
        if (!t.isEmpty() && t[0].isPrint()) {
            SelectByFirstChar(t[0]);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
