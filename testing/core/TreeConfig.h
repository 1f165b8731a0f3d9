#pragma once
// "tree.cfg" of the testing module's folder: which nodes of the remote
// chooser's tree are open, one record per node in absolute (depth-first)
// order, int32 node index and a byte (1 = expanded, any other value
// collapsed), no header. The chooser applies it when it is shown and writes it
// after every change.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TreeConfigRecord {
    int32_t Node = 0;
    bool Expanded = false;
    size_t End = 0;  // the offset past the record: how far the file is read
};

// Calls apply for each whole record in file order whose node is one of the
// tree's nodeCount. Records of other nodes and a cut record at the end are
// left out; each kind is logged once, with its count, however many records a
// foreign or damaged file holds. Never throws but for what apply throws.
void ReadTreeConfig(std::string_view bytes, size_t nodeCount,
                    const std::function<void(const TreeConfigRecord&)>& apply);

// One record per node, node i expanded when expanded[i] is.
std::string WriteTreeConfig(const std::vector<bool>& expanded);
