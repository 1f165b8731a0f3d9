#pragma once
// The chooser of the remote testing client: the server's tree of tests and
// textbooks, with what is known of the selected one.

#include "testing/core/RemoteTree.h"

#include <QDialog>
#include <QList>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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

// "tree.bin" as it was received, read for the chooser: the head overwritten,
// unpacked and parsed. Throws as UnpackServerFile and ReadTreeFile do.
struct ReceivedTree {
    int32_t Size = 0;
    int32_t Checksum = 0;
    RemoteTree Tree;
};
ReceivedTree ReadReceivedTree(std::string received);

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
    // Panel2's content, from TestPanel1 to Memo1, is made at the first
    // selection of a test or a textbook; nullptr until then.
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

    // Builds the tree view from the server's tree: captions, images, and the
    // openable items attached to their nodes. The chooser keeps the tree it is
    // given (the shared one without a copy) for as long as its nodes show it.
    void LoadTree(std::shared_ptr<const RemoteTree> tree);
    void LoadTree(const RemoteTree& tree);
    // Fills the chooser with the server's tree and gives it the caption it is
    // shown with; the caller then shows it (the client modally).
    void Prepare(std::shared_ptr<const RemoteTree> tree);
    void Prepare(const RemoteTree& tree);
    // The tree from a caption text alone (cp1251), as the tree view loads one;
    // false (and nothing loaded) when the text is refused.
    bool LoadTreeText(const std::string& treeText);
    int NodeCount() const { return int(nodes_.size()); }
    // The node with that absolute (depth-first) index; nullptr when none.
    // The view holds the top nodes from the start and the others from their
    // parent's first expansion on; asking for one makes it (with its
    // siblings and ancestors) there.
    QTreeWidgetItem* NodeAt(int index) const;
    int ImageOf(const QTreeWidgetItem* node) const;
    void SetImage(QTreeWidgetItem* node, int image);
    const TLeaf* ItemOf(const QTreeWidgetItem* node) const;
    // The chosen item after an OK; nullptr when none.
    const TLeaf* ChosenItem() const;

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
    static QPixmap CachedImagePixmap(int image);
    // Expanded, as the tree counts it: a node without children never is.
    static bool IsExpanded(const QTreeWidgetItem* node);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void NodeExpandedChanged(QTreeWidgetItem* node, bool expanded);
    void MakeInformation();
    // The nodes under parent (NodeCount(): the top ones), made and entered
    // in nodes_, not yet in the view.
    QList<QTreeWidgetItem*> MakeNodes(int parent) const;
    // Puts the children of a node into the view, once.
    void MakeChildren(QTreeWidgetItem* node) const;
    std::string programFolder_;
    // By absolute index; nullptr for a node not made yet.
    mutable std::vector<QTreeWidgetItem*> nodes_;
    // The children of node i: childList_[childStart_[i] .. childStart_[i + 1]),
    // the top nodes' under i = NodeCount().
    std::vector<int> childStart_;
    std::vector<int> childList_;
    // What the nodes show: their captions, images and items are read from it
    // when the view asks, so that a tree of thousands of nodes is not
    // converted and copied node by node before the first paint.
    std::shared_ptr<const RemoteTree> tree_;
    // Drawn once per window: a tree of thousands of nodes shares them.
    std::array<QIcon, kImageTextbook + 1> icons_;
    bool saving_ = false;
};
