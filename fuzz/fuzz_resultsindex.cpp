// "questions.idx" over arbitrary bytes. The first byte's low bit fills the file
// out with free slots to the size its head gives (a real table is kilobytes of
// them), so that the mutations reach the slots behind the head checks.
//
// A file that opens must keep what is added to it: after a store and a new
// opening, the head holds what was stored, and every added entry is found
// (unless the table, whatever its head says, had no free slot for it), a new
// key with its own number. Entries the file had are still found. And a table
// built from entries gives each its first number.

#include "common/ByteCursor.h"
#include "common/comtypes.h"
#include "fuzz/FuzzSupport.h"
#include "testing/core/ResultsIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fuzz::Check;
using Entry = QuestionIndexFile::Entry;

constexpr size_t kHead = QuestionIndexFile::kHeadBytes;
constexpr size_t kSlot = QuestionIndexFile::kSlotBytes;
// Fills out files of at most this many slots; the reader takes up to 2^28.
constexpr uint64_t kMostFilled = 1 << 14;

// The used slots of a table's bytes, in slot order.
std::vector<Entry> UsedSlots(std::string_view table) {
    std::vector<Entry> out;
    for (size_t at = kHead; at + kSlot <= table.size(); at += kSlot)
        if (const int32_t n = le::I32(table.data() + at + 8); n != 0)
            out.push_back({le::U32(table.data() + at), le::U32(table.data() + at + 4), n});
    return out;
}

// Entries to add, made from the input so that some meet its slots' keys.
std::vector<Entry> ToAdd(const std::vector<Entry>& had, std::string_view in) {
    std::vector<Entry> out;
    for (size_t i = 0; i < 3 && i < had.size(); ++i)
        out.push_back({had[i].Size, had[i].Crc, 1000 + static_cast<int32_t>(i)});
    for (size_t i = 0; i < 4; ++i)
        out.push_back({static_cast<uint32_t>(in.size() + i), static_cast<uint32_t>(i * 7919),
                       2000 + static_cast<int32_t>(i)});
    return out;
}

int32_t FirstNumber(const std::vector<Entry>& entries, const Entry& e) {
    for (const Entry& x : entries)
        if (x.Size == e.Size && x.Crc == e.Crc)
            return x.Number;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::LogCounter log;
    if (size == 0)
        return 0;
    std::string table(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) && table.size() >= kHead) {
        const uint64_t capacity = le::U32(table.data() + 24);
        if (capacity <= kMostFilled && kHead + capacity * kSlot > table.size())
            table.resize(kHead + capacity * kSlot, '\0');
    }
    const std::string path = (fuzz::ScratchFolder("fuzz_resultsindex") / "questions.idx").string();
    fs::remove(path);
    WriteWholeFile(path, table, Durability::Temporary);

    {
        QuestionIndexFile file(path);
        if (file.Open()) {
            const QuestionIndexFile::Head head = file.FileHead();
            Check(head.Capacity > 0 && (head.Capacity & (head.Capacity - 1)) == 0 &&
                  head.Used < head.Capacity);
            Check(table.size() == kHead + uint64_t(head.Capacity) * kSlot);
            const std::vector<Entry> had = UsedSlots(table);
            const size_t freeSlots = head.Capacity - had.size();

            // What the file had is found, before a store and after it.
            std::vector<bool> before;
            for (size_t i = 0; i < had.size() && i < 8; ++i)
                before.push_back(file.Find(had[i].Size, had[i].Crc) != 0);

            const std::vector<Entry> added = ToAdd(had, table);
            for (const Entry& e : added)
                file.Add(e);
            const uint64_t covered = head.CoveredSize ^ 1;
            const int32_t count = head.Count ^ 1;
            const uint32_t tailCrc = head.TailCrc ^ 1;
            Check(file.Store(covered, count, tailCrc));

            QuestionIndexFile again(path);
            Check(again.Open());
            const QuestionIndexFile::Head& stored = again.FileHead();
            Check(stored.CoveredSize == covered && stored.Count == count &&
                  stored.TailCrc == tailCrc);
            for (size_t i = 0; i < before.size(); ++i)
                if (before[i])
                    Check(again.Find(had[i].Size, had[i].Crc) != 0);
            // A new text's number is the highest yet, so a key the file did not
            // have comes back with the number it was added with.
            if (freeSlots > added.size())
                for (const Entry& e : added) {
                    const int32_t n = again.Find(e.Size, e.Crc);
                    Check(n != 0);
                    if (FirstNumber(had, e) == 0)
                        Check(n == e.Number);
                }
        }
    }

    // A table built from entries read out of the input.
    {
        std::vector<Entry> entries;
        for (size_t at = 0; at + kSlot <= table.size() && entries.size() < 64; at += kSlot) {
            const int32_t n = le::I32(table.data() + at + 8);
            entries.push_back({le::U32(table.data() + at), le::U32(table.data() + at + 4),
                               n == 0 ? 1 : n});
        }
        Check(QuestionIndexFile::Build(path, entries, 7, 3, 5));
        QuestionIndexFile built(path);
        Check(built.Open());
        Check(built.FileHead().CoveredSize == 7 && built.FileHead().Count == 3 &&
              built.FileHead().TailCrc == 5);
        for (const Entry& e : entries)
            Check(built.Find(e.Size, e.Crc) == FirstNumber(entries, e));
    }
    // However long the table, a file gives a line or two in the log.
    Check(log.Take() <= 4);
    return 0;
}
