#pragma once
// The contents and tests trees of the main window as a model: the window fills
// its tree widget from Items in order (Parent names the parent item, -1 a
// top-level item) and keeps the model's Selected and Expanded in step with it.

#include "textbook/core/BookSav.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TreeView { Contents = 0, Tests = 1 };

// How a link's target reaches the window. As the page wrote it, it names a
// page or test byte for byte. A page's script that opens a command link has
// its name read as a host name by the web engine, which lower-cases it on the
// way: such a name names a page or test in any letter case.
enum class LinkName { AsWritten, Lowered };

// Image indexes of the tree's picture list.
enum : int { kImageSectionClosed = 0, kImageSectionOpen = 1, kImagePage = 2, kImageBookmarked = 4 };

struct TreeItem {
    const THTMLDoc* Node = nullptr;  // null only for the root (the book title)
    std::string Text;
    int Parent = -1;  // absolute index of the parent item; -1 at the top level
    int Level = 0;
    int ImageIndex = kImageSectionClosed;
    bool Expanded = false;
};

// A test of the book by name, in tree order, collected during the first build.
struct TestEntry {
    std::string Name;
    const THTMLDoc* Node = nullptr;
};

class BookTree {
public:
    // Items in absolute-index order: a walk over all items, collapsed ones
    // included, the root being 0. Top-level items other than the root follow
    // the root's whole subtree.
    std::vector<TreeItem> Items;
    int Selected = -1;

    int Count() const { return static_cast<int>(Items.size()); }
    bool HasChildren(int index) const;
    // Expands or collapses one item (not its subtree); a section's picture
    // follows (open or closed).
    void SetExpanded(int index, bool expanded);
    // The ancestors' texts from the outermost to the nearest, the root excluded.
    std::vector<std::string> AncestorNames(int index) const;
    // First page item (absolute index order) whose node's Name is name, as
    // LinkName says names compare.
    int FindPage(std::string_view name, LinkName given = LinkName::AsWritten) const;
    // First item from index 0 whose text equals text.
    int FindText(std::string_view text) const;
    // The item that shows node, or -1.
    int FindNode(const THTMLDoc* node) const;
};

// Builds the tree of the chosen view. Contents view: sections and pages, every
// item collapsed. Tests view: sections only, every item expanded. Tests go
// into testList (when given) only while firstBuild is set; they never get an
// item.
BookTree BuildBookTree(const TBook& book, TreeView view, bool firstBuild,
                       std::vector<TestEntry>* testList);

// The start-page choice of the contents view.
struct StartPageChoice {
    int HomeIndex = 0;          // 0 when the book has neither start page nor page
    std::vector<int> Shown;     // items whose pages are shown in turn
    int Selected = -1;          // the item left selected (-1: none)
};

// Start pages (StartFlag) in tree order, all shown in turn and the last one
// kept; without one the first page. Sets tree.Selected.
StartPageChoice SelectStartPage(BookTree& tree);

// "tree.cfg": per item in absolute-index order an int32 index and one byte,
// 1 = expanded.
std::string SaveTreeState(const BookTree& tree);
// Applies every complete record; flag 1 expands, anything else collapses; an
// index that names no item ends the reading.
void LoadTreeState(BookTree& tree, std::string_view bytes);
// File forms; failures are ignored (a missing file changes nothing). The file
// lives in the run's folder and dies with it, so it is written whole but not
// synced.
void SaveTreeStateFile(const BookTree& tree, const std::string& fileName);
void LoadTreeStateFile(BookTree& tree, const std::string& fileName);

// What a "quorvel://" target opens: the first page item of that name (its page
// when it has content; nothing when it has none), else the tests of that name
// (the window tries them in order until one starts), else nothing.
struct OpenTarget {
    enum class Kind { Nothing, Page, Tests } What = Kind::Nothing;
    int Item = -1;                          // Page: absolute index of the item
    std::vector<const THTMLDoc*> Tests;     // Tests: in list order
};
OpenTarget ResolveOpenLink(const BookTree& tree, const std::vector<TestEntry>& testList,
                           std::string_view target, LinkName given = LinkName::AsWritten);

// The tests that a link target may start: entries whose node is a test with
// that Name (as LinkName says names compare) and a non-empty test stream, in
// list order.
std::vector<const THTMLDoc*> FindStartableTests(const std::vector<TestEntry>& testList,
                                                std::string_view name,
                                                LinkName given = LinkName::AsWritten);
