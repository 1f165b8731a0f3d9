/*
 * Reads and writes tree.cfg as fixed five-byte records, reading through the byte cursor and
 * writing through the byte writer. Reading walks whole records, passes those that name one of the
 * tree's nodes to apply, and tallies the rest.
 */
#include "testing/core/TreeConfig.h"

#include "common/ByteCursor.h"
#include "common/Log.h"
#include "common/WarningTally.h"

namespace {

// An int32 node index followed by one flag byte.
constexpr size_t kRecordSize = 4 + 1;

}  // namespace

void ReadTreeConfig(std::string_view bytes, size_t nodeCount,
                    const std::function<void(const TreeConfigRecord&)>& apply) {
    WarningTally outside("ReadTreeConfig", "tree.cfg names nodes the tree of " +
                                               std::to_string(nodeCount) + " nodes does not have");
    ByteCursor in(bytes);
    // Stops once less than a whole record remains: 12 bytes give two records and leave 2 bytes for
    // the warning below.
    while (in.Left() >= kRecordSize) {
        TreeConfigRecord r;
        r.Node = in.Int("node index");
        r.Expanded = in.Byte("expanded") == 1;
        r.End = in.Pos();
        if (r.Node < 0 || static_cast<size_t>(r.Node) >= nodeCount) {
            // r.End minus the record size is the offset where the skipped record began.
            outside.Add([&] { return "node " + std::to_string(r.Node) + " at offset " +
                                     std::to_string(r.End - kRecordSize); });
            continue;
        }
        apply(r);
    }
    if (!in.AtEnd())
        LogWarning("ReadTreeConfig", "tree.cfg ends in a cut record of " +
                                         std::to_string(in.Left()) + " bytes; it is left out");
}

std::string WriteTreeConfig(const std::vector<bool>& expanded) {
    std::string bytes;
    bytes.reserve(expanded.size() * kRecordSize);
    ByteWriter out(bytes);
    for (size_t i = 0; i < expanded.size(); ++i) {
        out.Int(static_cast<int32_t>(i));
        out.Byte(expanded[i] ? 1 : 0);
    }
    return bytes;
}
