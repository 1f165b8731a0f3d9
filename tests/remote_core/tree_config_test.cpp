// "tree.cfg" of the remote chooser: which records of a file reach the tree, in
// which order, and what a file of foreign records leaves in the log.

#include "common/ByteCursor.h"
#include "testing/core/TreeConfig.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// (node, state byte) records as a file holds them.
std::string Records(const std::vector<std::pair<int32_t, uint8_t>>& records) {
    // Each record is a node word followed by one state byte; two records cut to nine bytes leave
    // the second incomplete.
    std::string bytes;
    ByteWriter w(bytes);
    for (const auto& [node, state] : records) {
        w.Int(node);
        w.Byte(state);
    }
    return bytes;
}

struct ConfigCase {
    const char* what;
    std::string file;
    size_t nodeCount;
    std::vector<std::pair<int32_t, bool>> applied;  // node, expanded
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.what; }

class TreeConfigFiles : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(TreeConfigFiles, ApplyTheRecordsOfTheTreesNodesInFileOrder) {
    const ConfigCase& c = GetParam();
    std::vector<std::pair<int32_t, bool>> applied;
    size_t end = 0;
    ReadTreeConfig(c.file, c.nodeCount, [&](const TreeConfigRecord& r) {
        // End must grow strictly from record to record as the reader moves through the file.
        EXPECT_GT(r.End, end);
        end = r.End;
        applied.emplace_back(r.Node, r.Expanded);
    });
    EXPECT_EQ(applied, c.applied);
}

// Only state byte 1 expands. Nodes below 0 or at or past nodeCount are skipped, repeats apply in
// file order, and a trailing partial record is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeConfigFiles,
    ::testing::Values(
        ConfigCase{"empty file", "", 4, {}},
        ConfigCase{"three records restore three nodes",
                   Records({{0, 1}, {1, 1}, {2, 1}}),
                   3,
                   {{0, true}, {1, true}, {2, true}}},
        ConfigCase{"any byte but 1 collapses",
                   Records({{0, 0}, {1, 2}, {2, 0xFF}, {3, 1}}),
                   4,
                   {{0, false}, {1, false}, {2, false}, {3, true}}},
        ConfigCase{"nodes outside the tree are left out",
                   Records({{-1, 1}, {0, 1}, {4, 1}, {0x7FFFFFFF, 1}, {3, 0}}),
                   4,
                   {{0, true}, {3, false}}},
        ConfigCase{"a node named twice is applied twice in order",
                   Records({{1, 1}, {0, 0}, {1, 0}}),
                   2,
                   {{1, true}, {0, false}, {1, false}}},
        ConfigCase{"a cut record at the end is left out",
                   Records({{0, 1}, {1, 1}}).substr(0, 9),
                   2,
                   {{0, true}}},
        ConfigCase{"a tree without nodes takes nothing", Records({{0, 1}}), 0, {}}),
    testnames::PrintedName());

TEST(TreeConfig, WrittenStateReadsBackNodeForNode) {
    const std::vector<bool> expanded{true, false, false, true, true};
    const std::string bytes = WriteTreeConfig(expanded);
    // One record per node, in node order, with byte 1 for expanded and 0 for collapsed.
    EXPECT_EQ(bytes, Records({{0, 1}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}));
    std::vector<bool> back(expanded.size());
    ReadTreeConfig(bytes, expanded.size(),
                   [&](const TreeConfigRecord& r) { back[size_t(r.Node)] = r.Expanded; });
    EXPECT_EQ(back, expanded);
}

// A "tree.cfg" of another, larger tree (or of no tree at all) names nodes this
// tree does not have, record after record: one line says how many.
TEST(TreeConfig, NodesOutsideTheTreeAreLoggedOnceWithTheirCount) {
    const size_t records = 1000000;
    std::string file;
    ByteWriter w(file);
    for (size_t i = 0; i < records; ++i) {
        // Every record names a node from 10 up, all outside a ten-node tree.
        w.Int(static_cast<int32_t>(10 + i));
        w.Byte(1);
    }
    ScopedLogCapture log;
    size_t applied = 0;
    ReadTreeConfig(file, 10, [&](const TreeConfigRecord&) { ++applied; });
    EXPECT_EQ(applied, 0u);
    const std::vector<std::string> lines = log.From("ReadTreeConfig");
    ASSERT_EQ(lines.size(), 1u);
    // The single line carries the number of skipped records and names node 10.
    EXPECT_NE(lines[0].find(std::to_string(records) + " times"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("node 10 "), std::string::npos) << lines[0];
}

}  // namespace
