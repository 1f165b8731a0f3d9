#include "textbook/core/BookTree.h"

#include "common/ByteCursor.h"
#include "common/Cp1251.h"
#include "common/Log.h"
#include "common/comtypes.h"

#include <exception>

namespace {

struct ProtoItem {
    const THTMLDoc* Node;
    std::string Text;
    int Image;
    std::vector<int> Children;
};

class TreeBuilder {
public:
    TreeBuilder(bool collectTests, std::vector<TestEntry>* testList)
        : collect_(collectTests), testList_(testList) {}

    int Add(int parent, const THTMLDoc* node, std::string text, int image) {
        const int index = static_cast<int>(protos_.size());
        protos_.push_back({node, std::move(text), image, {}});
        if (parent < 0)
            topLevel_.push_back(index);
        else
            protos_[static_cast<size_t>(parent)].Children.push_back(index);
        return index;
    }

    void CollectTest(const THTMLDoc& node) {
        if (collect_ && testList_)
            testList_->push_back({node.Name, &node});
    }

    // Adds one node under parent; a node that gets no item hands its children
    // to the top level.
    void AddTreeNode(const THTMLDoc& node, int parent, bool collectTests, bool showPages) {
        int item = -1;
        if (node.Kind == kNodeSection)
            item = Add(parent, &node, node.Name, kImageSectionClosed);
        else if (node.Kind == kNodePage && showPages)
            item = Add(parent, &node, node.Name, kImagePage);
        else if (node.Kind == kNodeTest && collectTests && testList_)
            testList_->push_back({node.Name, &node});
        for (const auto& child : node.Children)
            AddTreeNode(*child, item, collectTests, showPages);
    }

    BookTree Flatten() const {
        BookTree tree;
        tree.Items.reserve(protos_.size());
        for (const int top : topLevel_)
            Emit(tree, top, -1, 0);
        return tree;
    }

private:
    void Emit(BookTree& tree, int proto, int parent, int level) const {
        const ProtoItem& p = protos_[static_cast<size_t>(proto)];
        const int index = tree.Count();
        tree.Items.push_back({p.Node, p.Text, parent, level, p.Image, false});
        for (const int child : p.Children)
            Emit(tree, child, index, level + 1);
    }

    bool collect_;
    std::vector<TestEntry>* testList_;
    std::vector<ProtoItem> protos_;
    std::vector<int> topLevel_;
};

}  // namespace

bool BookTree::HasChildren(int index) const {
    const size_t next = static_cast<size_t>(index) + 1;
    return next < Items.size() && Items[next].Parent == index;
}

void BookTree::SetExpanded(int index, bool expanded) {
    if (index < 0 || index >= Count())
        return;
    TreeItem& item = Items[static_cast<size_t>(index)];
    if (expanded) {
        // Only an item with children opens, and only then does its picture.
        if (!HasChildren(index))
            return;
        item.Expanded = true;
        if (item.ImageIndex == kImageSectionClosed)
            item.ImageIndex = kImageSectionOpen;
    } else {
        item.Expanded = false;
        if (item.ImageIndex == kImageSectionOpen)
            item.ImageIndex = kImageSectionClosed;
    }
}

std::vector<std::string> BookTree::AncestorNames(int index) const {
    std::vector<std::string> names;
    if (index < 0 || index >= Count())
        return names;
    for (int p = Items[static_cast<size_t>(index)].Parent; p >= 0;
         p = Items[static_cast<size_t>(p)].Parent) {
        if (Items[static_cast<size_t>(p)].Node)
            names.insert(names.begin(), Items[static_cast<size_t>(p)].Text);
    }
    return names;
}

namespace {

// Whether a node's Name is the name a link gave. A lowered name is compared
// with the node's Name lowered too.
class LinkNameMatcher {
public:
    LinkNameMatcher(std::string_view name, LinkName given)
        : lowered_(given == LinkName::Lowered),
          name_(lowered_ ? AnsiLowerCase(name) : std::string(name)) {}
    bool operator()(const std::string& nodeName) const {
        return lowered_ ? AnsiLowerCase(nodeName) == name_ : nodeName == name_;
    }

private:
    bool lowered_;
    std::string name_;
};

}  // namespace

int BookTree::FindPage(std::string_view name, LinkName given) const {
    const LinkNameMatcher matches(name, given);
    for (int i = 0; i < Count(); ++i) {
        const THTMLDoc* node = Items[static_cast<size_t>(i)].Node;
        if (node && node->Kind == kNodePage && matches(node->Name))
            return i;
    }
    return -1;
}

int BookTree::FindText(std::string_view text) const {
    for (int i = 0; i < Count(); ++i)
        if (Items[static_cast<size_t>(i)].Text == text)
            return i;
    return -1;
}

int BookTree::FindNode(const THTMLDoc* node) const {
    for (int i = 0; i < Count(); ++i)
        if (node && Items[static_cast<size_t>(i)].Node == node)
            return i;
    return -1;
}

BookTree BuildBookTree(const TBook& book, TreeView view, bool firstBuild,
                       std::vector<TestEntry>* testList) {
    const bool contents = view == TreeView::Contents;
    const bool collect = contents && firstBuild;
    TreeBuilder b(collect, testList);
    const int root = b.Add(-1, nullptr, book.Title, kImageSectionClosed);
    // Children of a top-level node that got no item go under the item added
    // last at the top, the root at first.
    int lastTop = root;
    for (size_t i = 0; i < book.Count(); ++i) {
        const THTMLDoc& node = *book.Items(i);
        int added = -1;
        if (node.Kind == kNodeSection)
            added = b.Add(root, &node, node.Name, kImageSectionClosed);
        else if (node.Kind == kNodePage && contents)
            added = b.Add(root, &node, node.Name, kImagePage);
        else if (node.Kind == kNodeTest && collect)
            b.CollectTest(node);
        if (added >= 0)
            lastTop = added;
        for (const auto& child : node.Children)
            b.AddTreeNode(*child, lastTop, collect, contents);
    }
    BookTree tree = b.Flatten();
    tree.Selected = 0;
    if (!contents)
        for (int i = 0; i < tree.Count(); ++i)
            tree.SetExpanded(i, true);
    return tree;
}

StartPageChoice SelectStartPage(BookTree& tree) {
    StartPageChoice c;
    for (int i = 1; i < tree.Count(); ++i) {
        const THTMLDoc* node = tree.Items[static_cast<size_t>(i)].Node;
        if (node && node->StartFlag) {
            c.HomeIndex = i;
            c.Selected = i;
            if (node->Html.Size() > 0)
                c.Shown.push_back(i);
        }
    }
    if (c.HomeIndex == 0) {
        for (int i = 1; i < tree.Count(); ++i) {
            const THTMLDoc* node = tree.Items[static_cast<size_t>(i)].Node;
            if (node && node->Kind == kNodePage) {
                c.HomeIndex = i;
                c.Selected = i;
                if (node->Html.Size() > 0)
                    c.Shown.push_back(i);
                break;
            }
        }
    }
    if (c.Selected >= 0)
        tree.Selected = c.Selected;
    return c;
}

std::string SaveTreeState(const BookTree& tree) {
    TMemoryStream s;
    for (int i = 0; i < tree.Count(); ++i) {
        s.WriteInt(i);
        s.WriteByte(tree.Items[static_cast<size_t>(i)].Expanded ? 1 : 0);
    }
    return s.Data();
}

void LoadTreeState(BookTree& tree, std::string_view bytes) {
    ByteCursor in(bytes);
    while (in.Left() >= 5) {
        const int32_t index = in.Int("tree item");
        const uint8_t expanded = in.Byte("tree item state");
        if (index < 0 || index >= tree.Count())
            return;
        tree.SetExpanded(index, expanded == 1);
    }
}

void SaveTreeStateFile(const BookTree& tree, const std::string& fileName) {
    try {
        // Read back only by this run, in whose folder it lies: not synced.
        WriteWholeFile(fileName, SaveTreeState(tree), Durability::Temporary);
    } catch (const std::exception&) {
        // The next view switch then shows the tree collapsed.
        LogWarning("SaveTreeState", "tree state not saved: " + CurrentExceptionText());
    }
}

void LoadTreeStateFile(BookTree& tree, const std::string& fileName) {
    try {
        LoadTreeState(tree, ReadWholeFile(fileName));
    } catch (const std::exception&) {
        LogWarning("LoadTreeState", "tree state not read: " + CurrentExceptionText());
    }
}

std::vector<const THTMLDoc*> FindStartableTests(const std::vector<TestEntry>& testList,
                                                std::string_view name, LinkName given) {
    const LinkNameMatcher matches(name, given);
    std::vector<const THTMLDoc*> found;
    for (const TestEntry& e : testList)
        if (e.Node && e.Node->Kind == kNodeTest && matches(e.Node->Name) &&
            e.Node->Extra.Size() > 0)
            found.push_back(e.Node);
    return found;
}

OpenTarget ResolveOpenLink(const BookTree& tree, const std::vector<TestEntry>& testList,
                           std::string_view target, LinkName given) {
    OpenTarget t;
    const int item = tree.FindPage(target, given);
    if (item >= 0) {
        // A page without content shows nothing rather than a stale earlier page.
        if (tree.Items[static_cast<size_t>(item)].Node->Html.Size() > 0) {
            t.What = OpenTarget::Kind::Page;
            t.Item = item;
        }
        return t;
    }
    t.Tests = FindStartableTests(testList, target, given);
    if (!t.Tests.empty())
        t.What = OpenTarget::Kind::Tests;
    return t;
}
