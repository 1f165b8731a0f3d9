// The chooser's "tree.cfg" over a tree of up to 1023 nodes, as many as the
// first two bytes give (a larger tree only slows every run). Every record
// handed on names a node of the tree, in file order; the state they leave
// writes out and reads back the same; and a file of any number of foreign
// records logs at most a line for them and one for a cut end.

#include "common/ByteCursor.h"
#include "fuzz/FuzzSupport.h"
#include "testing/core/TreeConfig.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::LogCounter log;
    if (size < 2)
        return 0;
    const size_t nodeCount = le::U16(reinterpret_cast<const char*>(data)) % 1024;
    const std::string_view file(reinterpret_cast<const char*>(data) + 2, size - 2);

    // -1: no record; else the last record's state.
    std::vector<int> state(nodeCount, -1);
    size_t end = 0;
    log.Take();
    ReadTreeConfig(file, nodeCount, [&](const TreeConfigRecord& r) {
        Check(r.Node >= 0 && static_cast<size_t>(r.Node) < nodeCount);
        Check(r.End > end && r.End <= file.size() && r.End % 5 == 0);
        end = r.End;
        state[static_cast<size_t>(r.Node)] = r.Expanded ? 1 : 0;
    });
    Check(log.Take() <= 2);

    std::vector<bool> expanded(nodeCount);
    for (size_t i = 0; i < nodeCount; ++i)
        expanded[i] = state[i] == 1;
    const std::string written = WriteTreeConfig(expanded);
    Check(written.size() == 5 * nodeCount);
    std::vector<int> back(nodeCount, -1);
    ReadTreeConfig(written, nodeCount, [&](const TreeConfigRecord& r) {
        Check(back[static_cast<size_t>(r.Node)] == -1);
        back[static_cast<size_t>(r.Node)] = r.Expanded ? 1 : 0;
    });
    Check(log.Take() == 0);
    for (size_t i = 0; i < nodeCount; ++i)
        Check(back[i] == (expanded[i] ? 1 : 0));
    return 0;
}
