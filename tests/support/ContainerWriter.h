#pragma once
// Writes textbook containers for tests and for the demo builder. The viewer
// only reads this format; this writer is its counterpart, driven by a table of
// parameters. Layout (little-endian; str = int32 count + bytes, blob likewise):
//
//   int32 Version, 18 notice bytes, str Title, str Authors, str Organisation,
//   int32 n + n skipped bytes,
//   [Version >= 2] str Email, OrganisationNote, Phone, BookVersion, Description,
//   [Version >= 3] byte NoCopy, byte ColorScheme,
//   f64 UpdateDate, int32 NodeCount, nodes, then any trailing bytes.
//
//   node: str Name, int32 NodeId, int32 NodeReserved, int32 Kind, byte Start,
//         blob Html, blob Files, [Version >= 2] blob Extra,
//         int32 ChildCount, children.
//   file list: { str FileName, blob FileData } back to back, no count.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace container {

struct File {
    std::string Name;  // code page 1251
    std::string Data;
};

struct Node {
    std::string Name;
    int32_t NodeId = 0;
    int32_t NodeReserved = 0;
    int32_t Kind = 1;  // 0 section, 1 page, 2 test
    uint8_t Start = 0;
    std::string Html;
    std::vector<File> Files;
    // Extra: for a page a second file list (ExtraFiles), for a test the test
    // stream (ExtraBytes). ExtraBytes wins when both are set.
    std::vector<File> ExtraFiles;
    std::string ExtraBytes;
    std::vector<Node> Children;
    // Written in place of the file list when set (bytes a reader kept as they were).
    std::optional<std::string> FilesBytes;
    // Written in place of the children's count when set (to damage a node).
    std::optional<int32_t> ChildCountOverride;
};

struct Book {
    int32_t Version = 3;
    std::string Notice = std::string(18, 'N');  // written padded or cut to 18 bytes
    std::string Title = "Book";
    std::string Authors;
    std::string Organisation;
    std::string Skipped = std::string(22, '\x5A');
    std::string Email, OrganisationNote, Phone, BookVersion, Description;
    uint8_t NoCopy = 0;
    uint8_t ColorScheme = 0;
    double UpdateDate = 0;
    std::vector<Node> Nodes;
    std::optional<int32_t> NodeCountOverride;
    std::string Trailing;  // bytes after the last node
};

// A section, a page or a test node with the usual fields.
Node Section(std::string name, std::vector<Node> children = {});
Node Page(std::string name, std::string html, std::vector<Node> children = {});
Node TestNode(std::string name, std::string stream, std::vector<Node> children = {});

std::string WriteFileList(const std::vector<File>& files);
std::string WriteNode(const Node& node, int32_t version);
std::string WriteBook(const Book& book);

}  // namespace container
