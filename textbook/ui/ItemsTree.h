#pragma once
// The window's contents and tests tree, which can take changes to any number
// of its items in one batch.

#include <QHeaderView>
#include <QTreeWidget>

class TItemsTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    // While one lives, items may be opened, closed or given pictures in any
    // number: the view only notes each change and lays the tree out, its
    // column fitted to the captions, once afterwards. Change by change it
    // would fit the column anew after each, which for a book of thousands of
    // items kept the window from answering for minutes. Nothing in a batch
    // may ask the view where an item is (selecting, scrolling to it): that
    // lays the tree out at once.
    class Batch {
    public:
        explicit Batch(TItemsTree& tree) : tree_(tree) {
            if (tree_.batches_++ == 0)
                tree_.BeginBatch();
        }
        ~Batch() {
            if (--tree_.batches_ == 0)
                tree_.EndBatch();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TItemsTree& tree_;
    };

private:
    void BeginBatch() {
        updatesWere_ = updatesEnabled();
        setUpdatesEnabled(false);
        // A header without its column yet tells no mode of it to restore.
        hasColumn_ = header()->count() > 0;
        if (hasColumn_) {
            resizeModeWas_ = header()->sectionResizeMode(0);
            header()->setSectionResizeMode(0, QHeaderView::Interactive);
        }
        scheduleDelayedItemsLayout();
    }
    void EndBatch() {
        // The column is fitted once, with the layout that follows.
        if (hasColumn_ && header()->count() > 0)
            header()->setSectionResizeMode(0, resizeModeWas_);
        setUpdatesEnabled(updatesWere_);
    }

    int batches_ = 0;
    bool updatesWere_ = true;
    bool hasColumn_ = false;
    QHeaderView::ResizeMode resizeModeWas_ = QHeaderView::Interactive;
};
