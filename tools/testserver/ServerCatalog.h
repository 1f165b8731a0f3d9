#pragma once
// What the test server hands out, built once from its folder: the packed tree of
// tests and textbooks with its size information, the packed sign-in template,
// the information files and the module update. Toolkit-free.
//
// Folder layout: every "*.lts" file is a test stream, every "*.qbx" or "*.book"
// file a textbook container; sub-folders become groups of the tree. The folders
// "template", "info", "update" and "inbox" at the top are the server's own and
// are not part of the tree.

#include "testing/core/RemoteTree.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ServedItem {
    std::filesystem::path File;  // the test stream or textbook container
    TLeaf Leaf;                  // as the tree describes it
};

struct ServerCatalog {
    std::vector<ServedItem> Items;  // by ordinal
    std::string TreePacked;         // "/zvatree"
    std::string TreeContent;        // the same unpacked, for checks
    std::string TemplatePacked;     // "/zvazhablon"
    TreeSizeInfo SizeInfo;          // "/zvasizetree"
    std::string InfoIndex;          // "/infotree": one str per file name
    std::vector<std::filesystem::path> InfoFiles;  // "/getminfo" + k
    std::filesystem::path UpdateFile;              // "/update"; empty path when absent
    std::filesystem::path UpdateSignature;         // "/update.sig"; empty path when absent
};

// The head the server puts over its packed files; the client replaces it.
inline constexpr std::string_view kServerPackedHead{"Quorvel210", 10};

// Reads the folder. Files that cannot be read as a test or textbook are left
// out of the tree with a log line; a folder that cannot be listed throws
// std::filesystem::filesystem_error.
ServerCatalog BuildServerCatalog(const std::filesystem::path& root);

// The package of ordinal's file: the file's bytes scrambled as the client
// unscrambles them. Throws std::runtime_error when the file cannot be read.
std::string ReadServedPackage(const ServedItem& item, uint8_t key);
