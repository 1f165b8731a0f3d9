#pragma once
// A zip archive whose entries are stored, not compressed: enough for an
// OpenDocument package, whose "mimetype" entry must come first and uncompressed.

#include <string>
#include <utility>
#include <vector>

// Entries in the given order: {name, bytes}. Throws std::length_error when an
// entry or the archive would not fit the 32-bit fields of the format.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);
