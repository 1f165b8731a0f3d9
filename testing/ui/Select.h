#pragma once
// The chooser window: one list of values or names to pick from. One instance
// serves every chooser of the run.

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QVariant>

class QPushButton;
class QTreeWidgetItem;
class TXPListView;

class TSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectForm(QWidget* owner = nullptr);

    TXPListView* lv;
    QPushButton* Button1;  // "OK"
    QPushButton* Button2;  // "Отмена"
    QList<QIcon> ImageList1;

    // Rows: column 1 = text, an image of ImageList1 (-1 = none) and attached data.
    void ClearRows();
    QTreeWidgetItem* AddRow(const QString& text, int image, const QVariant& data);
    void SetColumnCaptions(const QString& col0, const QString& col1);
    int RowCount() const;
    QTreeWidgetItem* Row(int i) const;
    QTreeWidgetItem* Selected() const;

    // The column the rows are sorted by.
    int SortColumn = 1;
    void SortRows();

    // Show/close handlers, run by showEvent and the buttons.
    void FormShow();
    void lvColumnClick(int column);
    // Selects the first row whose text begins with ch; false when none does.
    bool SelectByFirstChar(QChar ch);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
};

// The run's chooser; created on first use when start-up made none. Guarded:
// it reads null once its owner has destroyed it.
extern QPointer<TSelectForm> SelectForm;
// Made on first use as a child of the owner's own parent window (the main
// window), so it outlives the sign-in window that asked for it.
TSelectForm* EnsureSelectForm(QWidget* owner);
