// Bookmarks: the two menus, the bookmarks page, new and deleted bookmarks.
#include "textbook/ui/MainForm.h"

#include "common/Cp1251.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "textbook/ui/BookFailure.h"
#include "textbook/ui/BookSettings.h"
#include "textbook/ui/NewBookMarkUnit.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

// The book's key as the bookmark store.
class RegistryBookmarkStore : public BookmarkStore {
public:
    // False when the key is missing and may not be created, or cannot be.
    bool Open(const std::string& key, bool canCreate) {
        // The key is kept even when opening fails, but every caller returns or skips the store on
        // false, so it is never read through an unopened key.
        key_ = key;
        try {
            // With canCreate false, a missing key only returns false. Only a key that could not be
            // created is logged.
            if (Registry().OpenKey(key, canCreate))
                return true;
            if (canCreate)
                qCWarning(lcBook) << "bookmarks: the book's key cannot be created";
        } catch (const std::exception& e) {
            qCWarning(lcBook) << "bookmarks: the book's key cannot be opened:" << e.what();
        }
        return false;
    }
    // A value of another type counts as missing (the setting logs it).
    std::optional<std::string> ReadString(const std::string& name) override {
        // An empty optional means no such bookmark value, and a value of another type counts the
        // same.
        return book_settings::BookmarkValue(key_, name).Find();
    }
    void WriteString(const std::string& name, const std::string& value) override {
        // A failed write becomes an exception, so whoever called the store sees it rather than a
        // silent loss.
        if (!book_settings::BookmarkValue(key_, name).Set(value))
            throw RegistryError("Не удалось сохранить закладку.");
    }
    void DeleteValue(const std::string& name) override {
        // The result of Remove is not checked, so an already missing value passes quietly.
        book_settings::BookmarkValue(key_, name).Remove();
    }

private:
    std::string key_;
};

// A name shown as a menu caption: its "&" are no accelerator marks.
QString MenuCaption(const std::string& name) {
    // For example, a bookmark named "A&B" becomes "A&&B" and shows as "A&B" with no underlined
    // letter.
    return FromCp1251(name).replace('&', QStringLiteral("&&"));
}

}  // namespace

void TMainForm::ShowBookmarks() {
    if (!BookLoaded())
        return;
    RegistryBookmarkStore store;
    // Opening with creation allowed makes sure the key exists before RebuildBookmarkMenus opens it
    // without that right.
    if (!store.Open(BookKey(), true))
        return;
    // The bookmarks page appears only when at least one bookmark is listed.
    if (RebuildBookmarkMenus())
        ShowBookmarksPage();
}

bool TMainForm::RebuildBookmarkMenus() {
    // Both menus are emptied and "Список" is disabled first, so a failed open leaves no stale
    // entries behind.
    N15->clear();
    ReopenBookMenu->clear();
    N15->menuAction()->setEnabled(false);
    RegistryBookmarkStore store;
    if (!store.Open(BookKey(), false))
        return false;
    const std::vector<Bookmark> marks = ListBookmarks(store);
    for (const Bookmark& m : marks) {
        // Each bookmark gets one action in each menu. The lambda holds its own copy of the name,
        // so the action still works after marks is gone.
        for (QMenu* menu : {N15, ReopenBookMenu}) {
            QAction* a = menu->addAction(TreeImage(5), MenuCaption(m.Name));
            const std::string name = m.Name;
            connect(a, &QAction::triggered, this, [this, name] { OpenBookmark(name); });
        }
    }
    // A submenu opened empty gets a window of no size, which the toolkit
    // never maps again, however many items it gets later: "Список" opens
    // only while it holds a bookmark.
    N15->menuAction()->setEnabled(!marks.empty());
    return !marks.empty();
}

void TMainForm::ShowBookmarksPage() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<Bookmark> marks;
    RegistryBookmarkStore store;
    // If the open fails, marks stays empty, so the tree loses its bookmark images and the page
    // lists none.
    if (store.Open(BookKey(), false))
        marks = ListBookmarks(store);
    ApplyBookmarkImages(tree_, marks);
    ShowTreeImages();
    // The page title is the first tree item's text, or the window's caption when the tree is
    // empty.
    const std::string title = tree_.Items.empty() ? caption_ : tree_.Items[0].Text;
    ShowGeneratedPage(BookmarksPage(title, marks));
    QApplication::restoreOverrideCursor();
}

void TMainForm::ApplyStoredBookmarkImages() {
    std::vector<Bookmark> marks;
    RegistryBookmarkStore store;
    if (store.Open(BookKey(), false))
        marks = ListBookmarks(store);
    ApplyBookmarkImages(tree_, marks);
    ShowTreeImages();
}

void TMainForm::N10Click() {
    QTreeWidgetItem* item = ItemsTree->currentItem();
    const int index = AbsoluteIndex(item);
    // The index must fall inside tree_, and a book must be loaded, before the dialog opens.
    if (!item || index < 0 || index >= tree_.Count() || !BookLoaded())
        return;
    const std::string text = tree_.Items[size_t(index)].Text;
    NewBookMarkForm->setWindowTitle(QStringLiteral("Добавить закладку на страницу ") +
                                    FromCp1251(text));
    if (ExecModal(*NewBookMarkForm) != QDialog::Accepted)
        return;
    RegistryBookmarkStore store;
    if (!store.Open(BookKey(), true))
        return;
    QString comment = NewBookMarkForm->Memo1->toPlainText();
    // Line breaks are stored as "\r\n", so a comment typed as "a⏎b" is saved as "a\r\nb" in
    // CP1251.
    comment.replace('\n', QStringLiteral("\r\n"));
    try {
        AddBookmark(store, text, Utf8ToCp1251(comment.toStdString()));
    } catch (const std::exception& e) {
        ReportBookFailure(QStringLiteral("bookmark not added"),
                          BookFailure(e).Within(QStringLiteral("Закладка не добавлена.")));
        return;
    }
    // The tree image, the delete command and the menus change only after AddBookmark has
    // succeeded.
    SetTreeImage(index, kImageBookmarked);
    N16->setEnabled(true);
    RebuildBookmarkMenus();
}

void TMainForm::N16Click() {
    const int index = AbsoluteIndex(ItemsTree->currentItem());
    if (index < 0 || index >= tree_.Count() || !BookLoaded())
        return;
    RegistryBookmarkStore store;
    if (!store.Open(BookKey(), false))
        return;
    // Only a positive number names a stored bookmark. For example, 3 is passed on as "3".
    const int n = FindBookmark(store, tree_.Items[size_t(index)].Text);
    if (n > 0)
        DeleteBookmark(std::to_string(n));
}

void TMainForm::DeleteBookmark(const std::string& number) {
    if (!BookLoaded())
        return;
    RegistryBookmarkStore store;
    if (!store.Open(BookKey(), false))
        return;
    try {
        // This calls the free DeleteBookmark on the store, not this member. A false result leaves
        // the menus and the page as they are.
        if (!::DeleteBookmark(store, number))
            return;
    } catch (const std::exception& e) {
        ReportBookFailure(QStringLiteral("bookmark not deleted"),
                          BookFailure(e).Within(QStringLiteral("Закладка не удалена.")));
        return;
    }
    // The menus are rebuilt before the page, so "Список" matches what the store now holds.
    RebuildBookmarkMenus();
    ShowBookmarksPage();
}

void TMainForm::OpenBookmark(const std::string& name) {
    try {
        const int index = tree_.FindText(name);
        // A name that matches no tree item is ignored without a message.
        if (index < 0)
            return;
        SelectItem(index);
        // The item is selected first so that ItemsTreeClick opens its page as if it had been
        // clicked.
        ItemsTreeClick();
    } catch (const std::exception& e) {
        qCWarning(lcBook) << "bookmark not opened:" << e.what();
        ShowMessage(this, QStringLiteral("Quorvel учебник"),
                    QStringLiteral("Не удалось открыть закладку \"") + FromCp1251(name) +
                        QStringLiteral("\"."),
                    QMessageBox::Critical);
    }
}
