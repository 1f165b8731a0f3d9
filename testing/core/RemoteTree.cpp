/*
 * Reads and writes the files a remote test client receives: the 16-byte size record, bzip2 server
 * files whose first ten bytes are overwritten before unpacking, the scrambled test package, and
 * the tree file made of an indented tree text plus a block of node records. LoadTreeText turns the
 * text into RemoteNode entries with parent indices. ReadTreeFile then walks the node block,
 * binding each kind 0 or 1 record to the next node in depth-first order and attaching openable
 * items as leaves. Each writer mirrors its reader's byte layout. Over-long captions are cut,
 * counted and reported in one log line.
 */
#include "testing/core/RemoteTree.h"

#include "common/ByteCursor.h"
#include "common/Tbzip2.h"
#include "common/Log.h"
#include "common/comproc.h"

#include <algorithm>
#include <limits>

namespace {

// Sizes above INT32_MAX read as INT32_MAX instead of wrapping to a negative int32.
int32_t ClampedSize(size_t n) {
    return n > size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                          : static_cast<int32_t>(n);
}

// A tab and a blank each count as one indentation level.
bool IsIndent(char c) { return c == '\t' || c == ' '; }

// Cuts text to limit bytes; true when it was longer.
bool CutText(std::string& text, size_t limit = kMaxCaptionLength) {
    // A text exactly limit bytes long is left as it is and reports false.
    if (text.size() <= limit)
        return false;
    text.resize(limit);
    return true;
}

bool CutCaption(std::string& text) { return CutText(text); }

// Nothing is logged when no caption was cut, so each read logs at most one line about cutting.
void LogCutCaptions(const char* where, size_t cut) {
    if (cut > 0)
        LogWarning(where, std::to_string(cut) + " captions or names longer than their " +
                              "limit cut there");
}

}  // namespace

TreeSizeInfo ReadTreeSizeInfo(std::string_view bytes, int32_t previousTemplateChecksum) {
    TreeSizeInfo info;
    // A field is taken only when all four of its bytes lie inside bytes. For example, 14 bytes
    // give the first three fields and leave TemplateChecksum at the fallback, while 3 bytes give
    // zeros and the previous template checksum.
    const auto field = [&](size_t offset, int32_t fallback) {
        return bytes.size() >= offset + 4 ? le::I32(bytes.data() + offset) : fallback;
    };
    info.TreeSize = field(0, 0);
    info.TreeChecksum = field(4, 0);
    info.ServerVersion = field(8, 0);
    info.TemplateChecksum = field(12, previousTemplateChecksum);
    return info;
}

// Writes the four fields in the order ReadTreeSizeInfo reads them, 16 bytes in all.
std::string WriteTreeSizeInfo(const TreeSizeInfo& info) {
    std::string out;
    ByteWriter w(out);
    w.Int(info.TreeSize);
    w.Int(info.TreeChecksum);
    w.Int(info.ServerVersion);
    w.Int(info.TemplateChecksum);
    return out;
}

void RestorePackedHead(std::string& bytes) {
    // Padding with zero bytes first keeps the replace inside the string for files shorter than the
    // head.
    if (bytes.size() < kPackedHead.size())
        bytes.resize(kPackedHead.size(), '\0');
    bytes.replace(0, kPackedHead.size(), kPackedHead);
}

int32_t PackedChecksum(std::string_view bytes) {
    uint32_t x = 0;
    // The condition p + 4 < size skips a word that ends exactly at the end. For example, 8 bytes
    // XOR only the word at 0, and 9 bytes the words at 0 and 4; a trailing partial word is never
    // read.
    for (size_t p = 0; p + 4 < bytes.size(); p += 4)
        x ^= le::U32(bytes.data() + p);
    return static_cast<int32_t>(x);
}

UnpackedFile UnpackServerFile(std::string received) {
    // The head is overwritten before Size and Checksum are taken, so both describe the bytes that
    // are decompressed, not the bytes as received.
    RestorePackedHead(received);
    UnpackedFile out;
    out.Size = ClampedSize(received.size());
    out.Checksum = PackedChecksum(received);
    // Decompression stops with Bzip2Error once the output would pass kServerFileLimit bytes.
    out.Content = Tbzip2::Decompress(received, kServerFileLimit);
    return out;
}

std::string PackServerFile(std::string_view content, std::string_view head) {
    // An empty stream has no first block, so its head is not the one the client
    // puts back; every file the server packs holds at least its length fields.
    if (content.empty())
        throw Bzip2Error("a packed server file cannot be empty");
    std::string packed = Tbzip2::Compress(content);
    // The stream must already begin with kPackedHead, because the client puts exactly those bytes
    // back; a stream with another block size would not unpack after the overwrite.
    if (packed.size() < kPackedHead.size() || std::string_view(packed).substr(0, kPackedHead.size()) != kPackedHead)
        throw Bzip2Error("the bzip2 stream does not start with a block of size 1");
    // head is cut to ten bytes, zero-padded when shorter, and written over the stream's first ten
    // bytes.
    std::string h(head.substr(0, kPackedHead.size()));
    h.resize(kPackedHead.size(), '\0');
    packed.replace(0, kPackedHead.size(), h);
    return packed;
}

std::string ScrambleTestPackage(std::string_view content, uint8_t k) {
    // The length of the scrambled head, as UnscrambleTestPackage takes it.
    constexpr size_t kHead = 5000;
    std::string out;
    out.reserve(content.size() + 1);
    // k is stored unmasked as the first byte, so the reader can rebuild the mask from it.
    out.push_back(static_cast<char>(k));
    out.append(content);
    const char mask = static_cast<char>(k ^ kPackageMask);
    // Indices 1 through 5000 are the first 5000 content bytes. For 7000 content bytes, out[5001]
    // onward is copied unchanged; a content shorter than 5000 bytes is masked whole.
    for (size_t i = 1; i < out.size() && i <= kHead; ++i)
        out[i] = static_cast<char>(out[i] ^ mask);
    return out;
}

namespace {

// Calls f(line) for each line of text as the class library's string list splits
// it (CR LF, LF or CR; a final break adds no line), until f returns false.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
    // An empty text yields no call, and the loop ends at the end of text, so a closing break adds
    // no empty line. "LF CR" counts as two breaks with an empty line between them.
    size_t p = 0;
    while (p < text.size()) {
        const size_t start = p;
        while (p < text.size() && text[p] != '\r' && text[p] != '\n')
            ++p;
        const std::string_view line = text.substr(start, p - start);
        // A CR directly followed by LF is taken as one break; a lone CR or a lone LF also ends the
        // line.
        if (p < text.size() && text[p] == '\r')
            ++p;
        if (p < text.size() && text[p] == '\n')
            ++p;
        if (!f(line))
            return;
    }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> SectionRows(const TLeaf& leaf) {
    std::vector<std::pair<std::string, std::string>> rows;
    if (leaf.SectionNames.empty())
        return rows;
    bool cut = false;
    size_t longLines = 0;
    ForEachLine(leaf.SectionNames, [&](std::string_view line) {
        // The row that would pass kMaxSectionRows only sets cut, and returning false stops the
        // reading of further lines.
        if (rows.size() == kMaxSectionRows) {
            cut = true;
            return false;
        }
        // Copying one byte past the limit is enough for CutCaption to tell a longer line, without
        // copying a huge line whole.
        std::string name(line.substr(0, kMaxCaptionLength + 1));
        longLines += CutCaption(name) ? 1 : 0;
        rows.emplace_back(std::move(name), std::string());
        return true;
    });
    if (cut)
        LogWarning("SectionRows", "only the first " + std::to_string(kMaxSectionRows) + " sections of \"" +
                                      leaf.Title + "\" are shown");
    size_t i = 0;
    // Counts pair with rows by line number: surplus count lines are ignored, and rows without a
    // count keep an empty string.
    ForEachLine(leaf.SectionQuestionCounts, [&](std::string_view line) {
        if (i == rows.size())
            return false;
        std::string count(line.substr(0, kMaxCaptionLength + 1));
        longLines += CutCaption(count) ? 1 : 0;
        rows[i++].second = std::move(count);
        return true;
    });
    LogCutCaptions("SectionRows", longLines);
    return rows;
}

std::vector<RemoteNode> LoadTreeText(std::string_view treeText) {
    // Bytes from the first zero byte on are ignored.
    const std::string_view text = CutAtZero(treeText);
    std::vector<RemoteNode> nodes;
    // Servers end their lines with CR LF: one node per LF, so that thousands
    // of nodes are not moved again and again as the list grows. A text of
    // other breaks only grows it as it goes.
    nodes.reserve(std::min<size_t>(size_t(std::count(text.begin(), text.end(), '\n')) + 1, kMaxTreeNodes));
    size_t i = 0;
    size_t cut = 0;
    ForEachLine(text, [&](std::string_view line) {
        // The check comes before the line is stored, so exactly kMaxTreeNodes lines are accepted
        // and the next one throws, carrying its 0-based line number.
        if (i == kMaxTreeNodes)
            throw RemoteTreeError(RemoteTreeError::Kind::TooManyNodes, static_cast<int>(i),
                                  "tree text has more than " + std::to_string(kMaxTreeNodes) + " lines");
        size_t indent = 0;
        while (indent < line.size() && IsIndent(line[indent]))
            ++indent;
        RemoteNode node;
        // The caption is what follows all leading tabs and blanks, so a stored caption never
        // begins with one.
        const std::string_view caption = line.substr(indent);
        node.Caption.assign(caption.substr(0, kMaxCaptionLength));
        cut += caption.size() > kMaxCaptionLength ? 1 : 0;
        // The first node keeps Level 0 and Parent -1 whatever its indentation. Each later indent
        // is compared with the stored Level of the previous node, not with that node's raw
        // indentation.
        if (!nodes.empty()) {
            const int last = static_cast<int>(nodes.size()) - 1;
            const size_t lastLevel = static_cast<size_t>(nodes[last].Level);
            if (indent == lastLevel) {
                node.Parent = nodes[last].Parent;
            } else if (indent == lastLevel + 1) {
                node.Parent = last;
            } else if (indent < lastLevel) {
                // Walks up from the previous node's parent to the ancestor whose Level equals
                // indent, and the new node becomes that ancestor's sibling. Levels drop by one per
                // step, so the walk ends inside the tree. Example: after levels 0, 1 and 2, a line
                // of indent 0 climbs from node 1 to node 0 and gets Parent -1.
                int up = nodes[last].Parent;
                while (static_cast<size_t>(nodes[up].Level) > indent)
                    up = nodes[up].Parent;
                node.Parent = nodes[up].Parent;
            } else {
                throw RemoteTreeError(RemoteTreeError::Kind::InvalidLevel, static_cast<int>(i),
                                      "tree text line " + std::to_string(i + 1) + ": level " +
                                          std::to_string(indent) + " under a node of level " +
                                          std::to_string(lastLevel));
            }
            // Level is recomputed from the parent, so every node sits exactly one level below its
            // parent.
            node.Level = node.Parent < 0 ? 0 : nodes[node.Parent].Level + 1;
        }
        nodes.push_back(std::move(node));
        ++i;
        return true;
    });
    LogCutCaptions("LoadTreeText", cut);
    return nodes;
}

namespace {

// An unknown mode keeps the node's current image, and Expired == 1 overrides any mode.
int ImageOfTest(const TLeaf& leaf, int current) {
    int image = current;
    switch (leaf.Mode) {
    case kRemoteModeCredit:
        image = kImageCreditTest;
        break;
    case kRemoteModeCheck:
        image = kImageCheckTest;
        break;
    case kRemoteModeTraining:
        image = kImageTrainingTest;
        break;
    default:
        break;
    }
    if (leaf.Expired == 1)
        image = kImageExpiredTest;
    return image;
}

}  // namespace

RemoteTree ReadTreeFile(std::string_view content) {
    ByteCursor file(content);
    // Both lengths are read first, so the extent of the node block is known before the text is
    // parsed.
    const std::string_view text = file.BlobView("TreeTextLength");
    const std::string_view block = file.BlobView("NodeBlockLength");

    RemoteTree tree;
    tree.Nodes = LoadTreeText(text);

    // Offsets in errors count from the start of the file.
    const size_t blockStart = content.size() - file.Left() - block.size();
    // The cursor sees the content only up to the end of the node block and starts at blockStart.
    // Record reads therefore cannot run past the block, and their offsets are file offsets.
    ByteCursor c(content.substr(0, blockStart + block.size()), blockStart);
    const size_t count = c.Count("RecordCount", 1);
    // Every item record takes a node, or the tree is refused, and none is
    // shorter than its fixed fields: the items are read in place, not moved
    // as the list grows, and a count the bytes cannot hold reserves nothing
    // beyond them.
    constexpr size_t kShortestItemRecord = 1 + 4 + 3 * 4 + 1 + 4 + 14 + 4;
    // kShortestItemRecord is 40 bytes. For example, 400 bytes left after the count cap the
    // reservation at 10, whatever count claims.
    tree.Leaves.reserve(std::min({count, tree.Nodes.size(), c.Left() / kShortestItemRecord}));
    size_t described = 0;
    size_t cut = 0;
    // A text of the block up to its first zero byte, cut at limit bytes.
    const auto readText = [&](std::string& to, const char* field, size_t limit) {
        // Each text cut at its limit adds one to cut, for the single log line at the end.
        const std::string_view t = CutAtZero(c.StrView(field));
        to.assign(t.substr(0, limit));
        cut += t.size() > limit ? 1 : 0;
    };
    for (size_t i = 0; i < count; ++i) {
        const size_t recordAt = c.Pos();
        const uint8_t kind = c.Byte("RecordKind");
        // Records of other kinds consume only their kind byte and take no node, so the next record
        // describes the same node index.
        if (kind > 1)
            continue;
        bool openable = false;
        if (kind == 0) {
            // Every kind 0 record gets a leaf, openable or not; only openable leaves are later
            // linked from a node.
            TLeaf& leaf = tree.Leaves.emplace_back();
            leaf.Kind = kind;
            leaf.ItemId = c.Int("ItemId");
            readText(leaf.Title, "Title", kMaxCaptionLength);
            // The item text is read only to move past it, and the item value is skipped unread.
            c.StrView("item text");
            readText(leaf.FullName, "FullName", kMaxFullNameLength);
            leaf.ItemType = c.Byte("ItemType");
            c.Skip(4, "item value");
            // A non-group item carries its five fields (1 + 1 + 4 + 4 + 4 bytes) in the same 14
            // bytes that a group item leaves as padding.
            if (leaf.ItemType != 0) {
                leaf.Mode = c.Byte("Mode");
                leaf.Expired = c.Byte("Expired");
                leaf.QuestionCount = c.Int("QuestionCount");
                leaf.TotalMinutes = c.Int("TotalMinutes");
                leaf.SizeBytes = c.Int("SizeBytes");
            } else {
                c.Skip(14, "item data");
            }
            if (c.Int("SectionFlag") > 0) {
                // Section texts are kept whole up to their first zero byte; SectionRows cuts their
                // lines when the chooser asks for them.
                leaf.SectionNames = CutAtZero(c.StrView("SectionNames"));
                leaf.SectionQuestionCounts = CutAtZero(c.StrView("SectionQuestionCounts"));
            }
            openable = leaf.Openable();
        } else {
            c.Skip(4, "group value");
            c.StrView("group text 1");
            c.StrView("group text 2");
            c.StrView("group text 3");
            c.Skip(1, "group type");
            c.Skip(4, "group value 2");
            c.Skip(18, "group data");
        }

        // Kind 0 and kind 1 records describe nodes in order: the n-th such record belongs to node
        // n, and a record past the last node refuses the whole tree.
        const size_t nodeIndex = described++;
        if (nodeIndex >= tree.Nodes.size())
            throw RemoteTreeError(RemoteTreeError::Kind::InvalidIndex, static_cast<int>(i),
                                  "node record " + std::to_string(i) + " at offset " + std::to_string(recordAt) +
                                      ": node " + std::to_string(nodeIndex) + " is not in the tree text of " +
                                      std::to_string(tree.Nodes.size()) + " nodes");
        RemoteNode& node = tree.Nodes[nodeIndex];
        if (openable) {
            TLeaf& leaf = tree.Leaves.back();
            // Ordinal counts openable items only, in block order, starting at 0.
            leaf.Ordinal = tree.OpenableCount++;
            node.Leaf = static_cast<int>(tree.Leaves.size() - 1);
            node.Caption = leaf.Title;
            // A textbook gets its own image whatever its mode; a test gets the image of its mode,
            // or keeps the current one.
            node.Image = leaf.ItemType == kRemoteItemTextbook ? kImageTextbook : ImageOfTest(leaf, node.Image);
        } else {
            // Groups, and item records that are neither tests nor textbooks, show as collapsed
            // groups and keep the caption from the tree text.
            node.Image = kImageGroupCollapsed;
        }
    }
    LogCutCaptions("ReadTreeFile", cut);
    return tree;
}

std::string WriteTreeText(const std::vector<TreeLine>& lines) {
    std::string out;
    int previous = -1;
    for (const TreeLine& line : lines) {
        // previous starts at -1, so the first line must be level 0, and each later line may go at
        // most one level deeper: the rule LoadTreeText applies when reading.
        if (line.Level < 0 || line.Level > previous + 1)
            throw std::invalid_argument("tree line \"" + line.Caption + "\" at level " +
                                        std::to_string(line.Level) + " after level " + std::to_string(previous));
        // A leading tab or blank would be read back as an extra level.
        if (!line.Caption.empty() && IsIndent(line.Caption.front()))
            throw std::invalid_argument("tree caption starts with a blank: \"" + line.Caption + "\"");
        // A break would split the caption into two lines, and a zero byte would end the text for
        // LoadTreeText.
        if (line.Caption.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw std::invalid_argument("tree caption holds a line break or a zero byte");
        out.append(static_cast<size_t>(line.Level), '\t');
        out += line.Caption;
        // Every line, the last included, ends in CR LF; the reader adds no empty line for the
        // final break.
        out += "\r\n";
        previous = line.Level;
    }
    return out;
}

std::string WriteNodeBlock(const std::vector<TLeaf>& records) {
    std::string out;
    ByteWriter w(out);
    w.Int(w.Length(records.size(), "RecordCount"));
    // Records of a kind other than 0 or 1 get only their kind byte, which is all the reader
    // consumes for them.
    for (const TLeaf& r : records) {
        w.Byte(r.Kind);
        // Kind 0 follows the order ReadTreeFile reads: id, title, an empty item text, full name,
        // item type, a zero item value, 14 bytes of test fields or zeros, then the section flag
        // and texts.
        if (r.Kind == 0) {
            w.Int(r.ItemId);
            w.Str(r.Title, "Title");
            w.Str("");
            w.Str(r.FullName, "FullName");
            w.Byte(r.ItemType);
            w.Int(0);
            if (r.ItemType != 0) {
                w.Byte(r.Mode);
                w.Byte(r.Expired);
                w.Int(r.QuestionCount);
                w.Int(r.TotalMinutes);
                w.Int(r.SizeBytes);
            } else {
                out.append(14, '\0');
            }
            // The flag is 0 or 1; the reader takes any positive flag as the start of the two
            // section texts.
            if (r.SectionNames.empty()) {
                w.Int(0);
            } else {
                w.Int(1);
                w.Str(r.SectionNames, "SectionNames");
                w.Str(r.SectionQuestionCounts, "SectionQuestionCounts");
            }
        } else if (r.Kind == 1) {
            // A group record fills the reader's group layout. ItemId lands in the skipped group
            // value, and Title, the empty text and FullName become its three texts. A type byte, a
            // zero value and 18 zero bytes follow.
            w.Int(r.ItemId);
            w.Str(r.Title, "Title");
            w.Str("");
            w.Str(r.FullName, "FullName");
            w.Byte(0);
            w.Int(0);
            out.append(18, '\0');
        }
    }
    return out;
}

std::string WriteTreeFile(std::string_view treeText, std::string_view nodeBlock) {
    std::string out;
    ByteWriter w(out);
    // Two length-prefixed parts, in the order ReadTreeFile reads them.
    w.Blob(treeText, "TreeText");
    w.Blob(nodeBlock, "NodeBlock");
    return out;
}

RemoteTemplate ReadRemoteTemplate(std::string_view content) {
    ByteCursor c(content);
    RemoteTemplate t;
    // The five parts come in a fixed order that WriteRemoteTemplate repeats, so a change to one
    // order must be made in both.
    t.Layout = c.Blob("RegistrationLayout");
    t.List1 = c.Blob("List1");
    t.List2 = c.Blob("List2");
    t.Users = c.Blob("Users");
    t.List4 = c.Blob("List4");
    return t;
}

std::string WriteRemoteTemplate(const RemoteTemplate& t) {
    std::string out;
    ByteWriter w(out);
    w.Blob(t.Layout, "RegistrationLayout");
    w.Blob(t.List1, "List1");
    w.Blob(t.List2, "List2");
    w.Blob(t.Users, "Users");
    w.Blob(t.List4, "List4");
    return out;
}
