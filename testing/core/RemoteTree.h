#pragma once
// What the test server hands the remote client: the size information, the packed
// files ("tree.bin", "shablon.arc"), the tree of tests and textbooks with its node
// records, and the five parts of the sign-in template. Readers for the client and
// writers for the test server and the tests. Texts are code-page-1251 bytes.
//
// The readers trust nothing: every length and count is checked against the bytes
// that are there before anything is allocated. A cut or hostile file throws
// ByteFormatError (field and offset), a packed file that does not decompress
// throws Bzip2Error, and a tree the chooser cannot be built from throws
// RemoteTreeError. All three derive from std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The whole response of "/zvasizetree" ("tsize.bin").
struct TreeSizeInfo {
    int32_t TreeSize = 0;
    int32_t TreeChecksum = 0;
    int32_t ServerVersion = 0;
    int32_t TemplateChecksum = 0;

    bool operator==(const TreeSizeInfo&) const = default;
};

// The newest server the client talks to.
inline constexpr int32_t kRemoteServerVersion = 210;

// Reads as much as the file's length allows: each field needs the whole of its
// four bytes, else it is 0; a file shorter than 16 bytes keeps the template
// checksum of the previous time (previousTemplateChecksum). Never throws.
TreeSizeInfo ReadTreeSizeInfo(std::string_view bytes, int32_t previousTemplateChecksum);
std::string WriteTreeSizeInfo(const TreeSizeInfo& info);  // 16 bytes

// The 10 bytes the client puts over the head of a packed file before it unpacks
// it: a bzip2 stream header of block size 1 and the first block's magic.
inline constexpr std::string_view kPackedHead{"BZh11AY&SY", 10};

// Overwrites the head of a packed file as received. A file shorter than the head
// grows to its length, as a write over the start of a memory stream does.
void RestorePackedHead(std::string& bytes);
// The XOR of the little-endian int32 words starting at every p = 0, 4, 8, ...
// with p + 4 < size: a word ending exactly at the end is left out, and 4 bytes or
// less give 0. Taken over the bytes as they are (after the head overwrite).
int32_t PackedChecksum(std::string_view bytes);

// A packed file as the client takes it in: the head overwritten, the checksum and
// the size of the overwritten bytes, and the decompressed content.
struct UnpackedFile {
    int32_t Size = 0;
    int32_t Checksum = 0;
    std::string Content;
};
// Throws Bzip2Error when the bytes do not decompress (cut, not bzip2, or more
// than kServerFileLimit bytes: a tree of thousands of tests and a template with
// the examinees of a large school stay far below it).
inline constexpr size_t kServerFileLimit = size_t(32) << 20;
UnpackedFile UnpackServerFile(std::string received);
// The writer's side: bzip2 of content (block size 1) whose first 10 bytes are
// replaced by head (any 10 bytes; shorter heads are padded with zeros). The
// client's overwrite restores them. Throws Bzip2Error when no libbz2 is there.
std::string PackServerFile(std::string_view content, std::string_view head = kPackedHead);

// The server's side of UnscrambleTestPackage: the first byte k, then the first
// 5000 bytes of content XORed with k and the package mask, the rest unchanged.
std::string ScrambleTestPackage(std::string_view content, uint8_t k);

// Item types, modes and images of the chooser.
enum : uint8_t { kRemoteItemGroup = 0, kRemoteItemTest = 1, kRemoteItemTextbook = 2 };
enum : uint8_t { kRemoteModeCredit = 0, kRemoteModeCheck = 1, kRemoteModeTraining = 2 };
enum RemoteImage : int {
    kImageGroupExpanded = 0,
    kImageCreditTest = 1,
    kImageGroupCollapsed = 2,
    kImageExpiredTest = 3,
    kImageCheckTest = 4,
    kImageTrainingTest = 5,
    kImageTextbook = 6,
};
// The image a node has after the tree view loaded it and before any record
// touched it.
inline constexpr int kImageAsLoaded = kImageGroupExpanded;

// One item record of the node block (kind 0), or the few fields a group record
// (kind 1) names. Ordinal is the number of a test or textbook among the openable
// items in block order (the "/getquorvel" suffix); -1 for anything else.
struct TLeaf {
    uint8_t Kind = 0;
    int32_t ItemId = 0;
    int32_t Ordinal = -1;
    std::string Title;
    std::string FullName;
    uint8_t ItemType = 0;
    uint8_t Mode = 0;
    uint8_t Expired = 0;
    int32_t QuestionCount = 0;
    int32_t TotalMinutes = 0;
    int32_t SizeBytes = 0;
    std::string SectionNames;           // lines separated by CR LF
    std::string SectionQuestionCounts;  // as many lines: the question counts

    bool Openable() const { return Kind == 0 && (ItemType == kRemoteItemTest || ItemType == kRemoteItemTextbook); }
    bool operator==(const TLeaf&) const = default;
};
using RemoteLeaf = TLeaf;

// The chooser's rows for the sections: line i of the names with line i of the
// counts (a missing count is ""), lines split as the tree text's. No rows when
// SectionNames is empty; at most kMaxSectionRows rows (the rest is logged and
// left out, so that a hostile text cannot fill the memory with empty rows).
// Names and counts longer than kMaxCaptionLength are cut there; one log line
// says how many were, however many rows there are.
inline constexpr size_t kMaxSectionRows = 4096;
std::vector<std::pair<std::string, std::string>> SectionRows(const TLeaf& leaf);

// The longest caption a node gets: a tree view lays out every caption it
// shows, and a few kilobytes of packed file could hold one of many megabytes.
// Longer lines and titles are cut there (logged).
inline constexpr size_t kMaxCaptionLength = 1024;
// The same for the longest full name (a label, or a textbook's explanation in
// the memo), and for a section line of the chooser's list, which takes
// kMaxCaptionLength.
inline constexpr size_t kMaxFullNameLength = 16 * 1024;

struct RemoteNode {
    std::string Caption;  // as the chooser shows it: the line's text, or the item's Title
    int Level = 0;        // 0 at the top
    int Parent = -1;      // absolute index of the parent node, -1 at the top
    int Image = kImageAsLoaded;
    int Leaf = -1;  // index into RemoteTree::Leaves of an openable item attached here, else -1
};

struct RemoteTree {
    std::vector<RemoteNode> Nodes;  // depth-first order = absolute index
    std::vector<TLeaf> Leaves;      // one per item record, in block order
    int32_t OpenableCount = 0;

    const TLeaf* LeafOf(int node) const {
        if (node < 0 || static_cast<size_t>(node) >= Nodes.size() || Nodes[node].Leaf < 0)
            return nullptr;
        return &Leaves[static_cast<size_t>(Nodes[node].Leaf)];
    }
};

// A tree the chooser cannot be built from: a line indented more than one level
// below the line before it, a record describing a node the text does not have, or
// more than kMaxTreeNodes lines (a tree view of that many nodes is of no use, and
// a packed file of a few kilobytes could otherwise ask for gigabytes of nodes).
inline constexpr size_t kMaxTreeNodes = size_t(1) << 20;
class RemoteTreeError : public std::runtime_error {
public:
    enum class Kind { InvalidLevel, InvalidIndex, TooManyNodes };
    RemoteTreeError(Kind kind, int index, const std::string& what)
        : std::runtime_error(what), kind_(kind), index_(index) {}
    Kind GetKind() const { return kind_; }
    // InvalidLevel, TooManyNodes: the 0-based line; InvalidIndex: the 0-based record.
    int Index() const { return index_; }

private:
    Kind kind_;
    int index_;
};

// Builds the nodes from a tree text as the tree view loads one: lines end at CR
// LF, LF or CR, a final break adds no line, and the text ends at its first zero
// byte, as the class library's string list takes a text; each leading
// tab or blank is one level and the rest of the line is the caption. The first
// line is a top node whatever its indentation; after it a line may stay at the
// level of the node before, go one below it, or return to any level above it. A
// line deeper than one below the node before is refused (InvalidLevel) and
// nothing is loaded, as the tree view refuses it.
std::vector<RemoteNode> LoadTreeText(std::string_view treeText);

// Reads a decompressed tree file: TreeTextLength, TreeText, NodeBlockLength,
// NodeBlock; records are read inside the node block only. Records of kind 0 and 1
// describe the nodes in order; other kinds consume their kind byte only.
RemoteTree ReadTreeFile(std::string_view content);

// The writer's side. Lines indented by one tab per level and joined by CR LF.
struct TreeLine {
    int Level = 0;
    std::string Caption;
};
std::string WriteTreeText(const std::vector<TreeLine>& lines);
// One record per leaf: kind 0 writes the item fields (the section texts when
// SectionNames is not empty), kind 1 the group layout with ItemId, Title,
// FullName, any other kind its kind byte alone. The Ordinal is not stored.
std::string WriteNodeBlock(const std::vector<TLeaf>& records);
std::string WriteTreeFile(std::string_view treeText, std::string_view nodeBlock);

// "shablon.arc" after unpacking: five parts, each int32 length and its bytes.
struct RemoteTemplate {
    std::string Layout;  // "rcfg.cf2" form
    std::string List1;   // "spr1.dat" form
    std::string List2;   // "spr2.dat" form
    std::string Users;   // "users21.dat" form
    std::string List4;   // "spr4.dat" form

    bool operator==(const RemoteTemplate&) const = default;
};
RemoteTemplate ReadRemoteTemplate(std::string_view content);
std::string WriteRemoteTemplate(const RemoteTemplate& t);
