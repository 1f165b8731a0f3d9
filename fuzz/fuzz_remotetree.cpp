// The remote client's readers over the same bytes: the size information, the tree
// file and the sign-in template. Each either reads or refuses with its own error;
// what it reads must hold together and write back the same.

#include "common/ByteCursor.h"
#include "testing/core/RemoteTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    {
        const TreeSizeInfo info = ReadTreeSizeInfo(bytes, 7);
        if (size >= 16)
            Check(ReadTreeSizeInfo(WriteTreeSizeInfo(info), 0) == info);
        else
            Check(info.TemplateChecksum == 7);
        std::string head = bytes;
        RestorePackedHead(head);
        Check(head.size() == (size < 10 ? 10 : size));
        Check(size > 4 || PackedChecksum(bytes) == 0);
    }

    try {
        const RemoteTree tree = ReadTreeFile(bytes);
        int32_t ordinal = 0;
        for (size_t n = 0; n < tree.Nodes.size(); ++n) {
            const RemoteNode& node = tree.Nodes[n];
            Check(node.Parent < static_cast<int>(n));
            Check(node.Level == (node.Parent < 0 ? 0 : tree.Nodes[node.Parent].Level + 1));
            Check(node.Image >= 0 && node.Image <= 6);
            if (const TLeaf* leaf = tree.LeafOf(static_cast<int>(n))) {
                Check(leaf->Openable() && leaf->Ordinal >= 0 && leaf->Ordinal < tree.OpenableCount);
                Check(leaf->Ordinal >= ordinal);
                ordinal = leaf->Ordinal;
            }
        }
        // The item records written back read as the same items.
        std::vector<TreeLine> lines;
        for (size_t n = 0; n < tree.Leaves.size(); ++n)
            lines.push_back({0, "n"});
        const RemoteTree again = ReadTreeFile(WriteTreeFile(WriteTreeText(lines), WriteNodeBlock(tree.Leaves)));
        Check(again.Leaves.size() == tree.Leaves.size());
        for (size_t i = 0; i < again.Leaves.size(); ++i) {
            TLeaf a = again.Leaves[i];
            TLeaf b = tree.Leaves[i];
            a.Ordinal = b.Ordinal = 0;
            if (b.ItemType == 0)
                b.Mode = b.Expired = 0, b.QuestionCount = b.TotalMinutes = b.SizeBytes = 0;
            if (b.SectionNames.empty())
                b.SectionQuestionCounts.clear();
            Check(a == b);
        }
    } catch (const ByteFormatError&) {
        // Refused as it should be: only a crash or a trap is a find.
    } catch (const RemoteTreeError&) {
        // Refused as it should be: only a crash or a trap is a find.
    }

    try {
        const RemoteTemplate t = ReadRemoteTemplate(bytes);
        Check(ReadRemoteTemplate(WriteRemoteTemplate(t)) == t);
    } catch (const ByteFormatError&) {
        // Refused as it should be: only a crash or a trap is a find.
    }
    return 0;
}
