#pragma once
// The chooser of the remote testing client: the server's tree of tests and
// textbooks, with what is known of the selected one.

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TXPInformationBar;
class TXPInformationPanel;

// Node images of the chooser's tree.
enum ChooserImage {
    kChooserGroupOpen = 0,
    kChooserCredit = 1,
    kChooserGroupClosed = 2,
    kChooserExpired = 3,
    kChooserCheck = 4,
    kChooserTraining = 5,
    kChooserTextbook = 6,
};

// What the chooser shows of an openable item (a test or a textbook) of the
// server's tree; texts already converted from code page 1251.
struct ChooserItem {
    int ordinal = -1;  // the number of its "/getquorvel" request
    uint8_t itemType = 0;  // 1 test, 2 textbook
    uint8_t mode = 0;      // 0 credit, 1 check, 2 training
    uint8_t expired = 0;   // 1: the test's period is over
    QString title;
    QString fullName;
    int32_t questionCount = 0;
    int32_t totalMinutes = 0;
    int32_t sizeBytes = 0;
    QString sectionNames;           // one section a line
    QString sectionQuestionCounts;  // as many lines
};

// The image an item's node takes: by mode for a test (3 when expired), 6 for a
// textbook, 2 for anything else.
int ChooserImageOf(const ChooserItem& item);

class TLoadTestForm : public QDialog {
    Q_OBJECT
public:
    // programFolder (with its trailing '/') holds "tree.cfg" and
    // "RemoteDesktop.dat".
    explicit TLoadTestForm(const std::string& programFolder, QWidget* parent = nullptr);
    ~TLoadTestForm() override;

    QToolButton* ToolButton1 = nullptr;  // "Свернуть все"
    QToolButton* ToolButton3 = nullptr;  // "Раскрыть все"
    QSplitter* RxSplitter1 = nullptr;
    QTreeWidget* tv = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;  // "Добавить тест на рабочий стол..."
    TXPInformationBar* Panel2 = nullptr;
    TXPInformationPanel* TestPanel1 = nullptr;
    TXPInformationPanel* TestPanel2 = nullptr;
    TXPInformationPanel* TestPanel3 = nullptr;
    TXPInformationPanel* BookPanel = nullptr;
    QLabel* Label2 = nullptr;   // full name
    QLabel* Label1 = nullptr;   // mode text
    QLabel* Label9 = nullptr;   // minutes
    QLabel* Label6 = nullptr;   // questions
    QLabel* Label10 = nullptr;  // kilobytes
    QTreeWidget* lv = nullptr;  // sections: "Раздел (тема)", "Вопросов"
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Открыть тест" / "Открыть учебник"
    QPushButton* Button2 = nullptr;  // "Отмена"

    // The tree from its caption text: one line a node, depth-first, indented
    // by one tab or blank per level below the top. False (and nothing loaded)
    // when a line rises more than one level.
    bool LoadTreeText(const QString& text);
    int NodeCount() const { return int(nodes_.size()); }
    // The node with that absolute (depth-first) index; nullptr when none.
    QTreeWidgetItem* NodeAt(int index) const;
    int ImageOf(const QTreeWidgetItem* node) const;
    void SetImage(QTreeWidgetItem* node, int image);
    // Attaches the item to the node: its title as caption, its image.
    void AttachItem(QTreeWidgetItem* node, const ChooserItem& item);
    const ChooserItem* ItemOf(const QTreeWidgetItem* node) const;
    // The chosen item after an OK; nullptr when none.
    const ChooserItem* ChosenItem() const;

    // Called by the popup command with the title of the test to add to the
    // main window's desktop.
    std::function<void(const QString& title)> AddToDesktop;

    // The handlers.
    void FormShow();
    void tvChange();
    void BitBtn1Click();
    void ToolButton1Click();  // collapse all
    void ToolButton3Click();  // expand all
    void N1Click();
    void ApplyTreeConfig();
    void SaveTreeConfig();

    static QPixmap ImagePixmap(int image);
    // Expanded, as the tree counts it: a node without children never is.
    static bool IsExpanded(const QTreeWidgetItem* node);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void NodeExpandedChanged(QTreeWidgetItem* node, bool expanded);
    std::string programFolder_;
    std::vector<QTreeWidgetItem*> nodes_;
    std::map<const QTreeWidgetItem*, ChooserItem> items_;
    bool saving_ = false;
};
