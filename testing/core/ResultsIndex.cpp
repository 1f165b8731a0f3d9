/*
 * Keeps a disk hash table that maps a question text's size and CRC to its first record number,
 * using linear probing. Open checks the head and the file size. Find and FindAll probe the table
 * and remember every answer, misses too, in known_. Add queues new entries in added_ and raises
 * grow_ when the table would get too full. Store then either writes the queued entries into their
 * slots, wrapping that in a "being changed" head and a "whole" head, or rebuilds the whole file
 * through Build. Calls go in this order: Open, then lookups and Add, then Store.
 */
#include "testing/core/ResultsIndex.h"

#include "common/ByteCursor.h"
#include "common/CRCUnit.h"
#include "common/Log.h"
#include "testing/core/ResultsBase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMagic[4] = {'Q', 'I', 'D', 'X'};
constexpr int32_t kVersion = 1;
// These are the head's state values. Open accepts only kWhole.
constexpr int32_t kWhole = 0, kBeingChanged = 1;
// This is Build's starting capacity, which it doubles until the table is at most half full.
constexpr uint32_t kLeastCapacity = 1024;
// Far more than a base ever holds; a head claiming more is no index of ours.
constexpr uint32_t kMostCapacity = 1u << 28;
// A run's lookups and writes go through the table a stretch at a time, in file
// order: a run's texts land all over a large table, and a system call costs
// what copying some tens of kilobytes does. Wanted blocks closer than
// kJoinGapBytes share one read, or one write with the slots between them
// written back as they were read. A stretch holds at most kStretchBytes, so
// that its buffer stays small: fresh memory costs a page fault per page.
constexpr size_t kJoinGapBytes = 64 * 1024;
constexpr size_t kStretchBytes = 256 * 1024;

// Puts the size in the high 32 bits and the CRC in the low ones, then mixes them. The low bits
// that HomeSlot keeps therefore depend on both values.
uint64_t Hash(uint32_t size, uint32_t crc) {
    uint64_t k = (static_cast<uint64_t>(size) << 32) | crc;
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

// Writes the fields in the order Open reads them, zero-padded to kHeadBytes. The state is passed
// apart from the head, so Store can mark a head as being changed.
std::string HeadBytes(const QuestionIndexFile::Head& h, int32_t state) {
    std::string out;
    ByteWriter w(out);
    w.Bytes(std::string_view(kMagic, sizeof kMagic));
    w.Int(kVersion);
    w.U64(h.CoveredSize);
    w.Int(h.Count);
    w.UInt(h.TailCrc);
    w.UInt(h.Capacity);
    w.UInt(h.Used);
    w.Int(state);
    out.resize(QuestionIndexFile::kHeadBytes, '\0');
    return out;
}

// Writes three little-endian words. A Number of 0 would read back as a free slot.
void PutSlot(char* p, const QuestionIndexFile::Entry& e) {
    le::PutU32(p, e.Size);
    le::PutU32(p + 4, e.Crc);
    le::PutU32(p + 8, static_cast<uint32_t>(e.Number));
}

// Loops over short reads and retries EINTR. A read of 0 bytes, past the end of the file, counts as
// a failure, so a truncated file fails instead of looping.
bool ReadAt(int fd, uint64_t offset, char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

QuestionIndexFile::~QuestionIndexFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool QuestionIndexFile::Open() {
    // The file is opened for writing too, because Store changes slots in place.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        if (errno != ENOENT)
            LogWarning("ResultsBase", "cannot open " + path_ + " (" + std::strerror(errno) +
                                          "); the base is indexed anew");
        return false;
    }
    std::string why;
    char bytes[kHeadBytes];
    struct stat st {};
    // The file's size is needed to check it against the head's capacity.
    if (!ReadAt(fd_, 0, bytes, sizeof bytes) || ::fstat(fd_, &st) != 0) {
        why = "its head does not read";
    } else {
        ByteCursor r(std::string_view(bytes, sizeof bytes));
        const std::string_view magic = r.View(4, "magic");
        const int32_t version = r.Int("version");
        head_.CoveredSize = r.U64("covered size");
        head_.Count = r.Int("record count");
        head_.TailCrc = r.UInt("tail CRC");
        head_.Capacity = r.UInt("capacity");
        head_.Used = r.UInt("used slots");
        const int32_t state = r.Int("state");
        const uint32_t cap = head_.Capacity;
        if (magic != std::string_view(kMagic, 4) || version != kVersion)
            why = "it is no index of this version";
        else if (state != kWhole)
            why = "a run ended while it was being changed";
        else if (cap < kBlockSlots || cap > kMostCapacity || (cap & (cap - 1)) != 0 ||
                 head_.Used >= cap ||
                 head_.Count < 0 ||
                 static_cast<uint64_t>(st.st_size) != kHeadBytes + uint64_t(cap) * kSlotBytes)
            why = "its size does not agree with its head";
    }
    if (why.empty())
        return true;
    LogWarning("ResultsBase", path_ + " is not used (" + why + "); the base is indexed anew");
    ::close(fd_);
    fd_ = -1;
    // A reset head leaves Capacity at 0. Lookups check fd_ first, so that capacity is never used
    // as a mask.
    head_ = Head{};
    return false;
}

uint32_t QuestionIndexFile::HomeSlot(uint32_t size, uint32_t crc) const {
    // For example, a capacity of 1024 keeps the low 10 bits, which gives a slot from 0 to 1023.
    return static_cast<uint32_t>(Hash(size, crc)) & (head_.Capacity - 1);
}

bool QuestionIndexFile::ReadSlots(uint32_t first, uint32_t count, char* out) {
    // Slot n lies at byte 64 + 12n, so slot 10 starts at byte 184.
    return ReadAt(fd_, kHeadBytes + uint64_t(first) * kSlotBytes, out, size_t(count) * kSlotBytes);
}

void QuestionIndexFile::LookupFailed() {
    LogWarning("ResultsBase", "cannot read " + path_ + ": " + std::strerror(errno) +
                                  "; its texts are added again");
    // After this, Find and FindAll return without reading, and Store rebuilds the file.
    broken_ = true;
}

namespace {

// Where a probe stopped in a run of slots.
enum class Probed { Free, Found, Beyond };

// Probes for (size, crc) from `slot` on, up to `end` of the slots [first, end)
// held in bytes: at a free slot, at the entry's slot (number: its record), or
// past the end.
Probed ProbeIn(const char* bytes, uint32_t first, uint32_t end, uint32_t size, uint32_t crc,
               uint32_t& slot, int32_t& number) {
    // The slot index is absolute, while the bytes start at slot `first`. Entries are never
    // removed, so a free slot ends the probe chain of every key.
    for (; slot < end; ++slot) {
        const char* p = bytes + size_t(slot - first) * QuestionIndexFile::kSlotBytes;
        number = le::I32(p + 8);
        if (number == 0)
            return Probed::Free;
        if (le::U32(p) == size && le::U32(p + 4) == crc)
            return Probed::Found;
    }
    // Reaching the end is neither a hit nor a miss, and the caller has to go on reading the slots
    // that follow.
    number = 0;
    return Probed::Beyond;
}

// The stretch of a sorted list of home slots that starts at home `at`: the
// slots [First, End) and the index of the first home after it. Whole blocks,
// joined across gaps up to kJoinGapBytes while within kStretchBytes.
struct Stretch {
    uint32_t First = 0, End = 0;
    size_t Next = 0;
};
template <class HomeOf>
Stretch NextStretch(size_t at, size_t count, const HomeOf& homeOf, uint32_t capacity,
                    uint32_t blockSlots) {
    // Gives the end of the block that holds `slot`, clipped to the capacity.
    const auto blockEnd = [&](uint32_t slot) {
        return std::min(capacity, slot / blockSlots * blockSlots + blockSlots);
    };
    Stretch s;
    // The stretch starts at the block boundary of its first home. That first block is never cut
    // away, so a stretch holds at least one block.
    s.First = homeOf(at) / blockSlots * blockSlots;
    s.End = blockEnd(homeOf(at));
    s.Next = at + 1;
    for (; s.Next < count; ++s.Next) {
        const uint32_t home = homeOf(s.Next);
        // Homes inside the current stretch join it at no cost.
        if (home < s.End)
            continue;
        const uint32_t blockStart = home / blockSlots * blockSlots;
        const uint32_t end = blockEnd(home);
        // With 12-byte slots, a gap of up to 5461 slots is joined, and a stretch spans at most
        // 21845 slots. Both homes are block-aligned, so blockStart is never below s.End.
        if (size_t(blockStart - s.End) * QuestionIndexFile::kSlotBytes > kJoinGapBytes ||
            size_t(end - s.First) * QuestionIndexFile::kSlotBytes > kStretchBytes)
            break;
        s.End = end;
    }
    return s;
}

}  // namespace

bool QuestionIndexFile::ProbeReading(uint32_t size, uint32_t crc, uint32_t& slot,
                                     int32_t& found) {
    // One block of 32 slots is 384 bytes, which is read into this stack buffer.
    char block[kBlockSlots * kSlotBytes];
    found = 0;
    // The probe count limits the loop, so a full table stops after Capacity slots instead of
    // cycling forever.
    for (uint32_t probes = 0; probes < head_.Capacity;) {
        const uint32_t first = slot / kBlockSlots * kBlockSlots;
        const uint32_t end = std::min(head_.Capacity, first + kBlockSlots);
        if (!ReadSlots(first, end - first, block))
            return false;
        const uint32_t start = slot;
        if (ProbeIn(block, first, end, size, crc, slot, found) != Probed::Beyond)
            return true;
        // Slots are counted from `start` because the probe may have begun in the middle of a
        // block.
        probes += end - start;
        // This wraps at the table's end. With a capacity of 1024, an end of 1024 becomes slot 0.
        slot = end & (head_.Capacity - 1);
    }
    // Capacity is the mark that tells PlaceOne every slot is taken.
    slot = head_.Capacity;
    return true;
}

int32_t QuestionIndexFile::Find(uint32_t size, uint32_t crc) {
    const uint64_t key = KeyOf(size, crc);
    // A remembered answer, a cached miss of 0 or an added entry, is returned without reading the
    // file.
    if (const auto it = known_.find(key); it != known_.end())
        return it->second;
    if (fd_ < 0 || broken_)
        return 0;
    uint32_t slot = HomeSlot(size, crc);
    int32_t found = 0;
    if (!ProbeReading(size, crc, slot, found)) {
        LookupFailed();
        return 0;
    }
    // Misses are cached as 0. Add replaces such a 0 with the added record number.
    known_.emplace(key, found);
    return found;
}

void QuestionIndexFile::FindAll(const std::vector<Key>& keys) {
    if (fd_ < 0 || broken_)
        return;
    struct Wanted {
        uint32_t Home;
        Key K;
    };
    std::vector<Wanted> wanted;
    wanted.reserve(keys.size());
    // Keys already known are skipped. A key given twice is probed twice, and the second emplace
    // has no effect.
    for (const Key& k : keys)
        if (known_.find(KeyOf(k.Size, k.Crc)) == known_.end())
            wanted.push_back({HomeSlot(k.Size, k.Crc), k});
    // Sorting by home makes the reads go through the file in order, one stretch at a time.
    std::sort(wanted.begin(), wanted.end(),
              [](const Wanted& a, const Wanted& b) { return a.Home < b.Home; });
    const auto homeOf = [&wanted](size_t i) { return wanted[i].Home; };
    for (size_t at = 0; at < wanted.size();) {
        const Stretch s = NextStretch(at, wanted.size(), homeOf, head_.Capacity, kBlockSlots);
        stretch_.resize(size_t(s.End - s.First) * kSlotBytes);
        if (!ReadSlots(s.First, s.End - s.First, stretch_.data())) {
            LookupFailed();
            return;
        }
        for (; at < s.Next; ++at) {
            const Key& k = wanted[at].K;
            uint32_t slot = wanted[at].Home;
            int32_t found = 0;
            if (ProbeIn(stretch_.data(), s.First, s.End, k.Size, k.Crc, slot, found) ==
                Probed::Beyond) {
                // A run of full slots past the stretch: followed block by block.
                slot &= head_.Capacity - 1;
                if (!ProbeReading(k.Size, k.Crc, slot, found)) {
                    LookupFailed();
                    return;
                }
            }
            known_.emplace(KeyOf(k.Size, k.Crc), found);
        }
    }
}

void QuestionIndexFile::Add(const Entry& e) {
    added_.push_back(e);
    const auto [it, fresh] = known_.emplace(KeyOf(e.Size, e.Crc), e.Number);
    // A nonzero number stays, so the first record of each size and CRC wins.
    if (!fresh && it->second == 0)
        it->second = e.Number;
    // Without a usable file, Store rebuilds in any case, so the fill level is not tracked.
    if (fd_ < 0 || broken_ || grow_)
        return;
    // Past seven tenths full, probes grow long: Store writes a larger table.
    if ((uint64_t(head_.Used) + added_.size()) * 10 > uint64_t(head_.Capacity) * 7)
        grow_ = true;
}

bool QuestionIndexFile::PlaceOne(const Entry& e, uint32_t& used) {
    uint32_t slot = HomeSlot(e.Size, e.Crc);
    int32_t found = 0;
    if (!ProbeReading(e.Size, e.Crc, slot, found))
        return false;
    // The key is already in the table, so nothing is written and `used` does not change.
    if (found != 0)
        return true;
    if (slot == head_.Capacity) {
        // Setting ENOSPC makes Store's log give a reason for the full table.
        errno = ENOSPC;
        return false;
    }
    char bytes[kSlotBytes];
    PutSlot(bytes, e);
    if (!WriteAt(kHeadBytes + uint64_t(slot) * kSlotBytes, std::string_view(bytes, sizeof bytes)))
        return false;
    ++used;
    return true;
}

bool QuestionIndexFile::PlaceEntries(const std::vector<Entry>& entries, uint32_t& used) {
    struct Placing {
        uint32_t Home;
        const Entry* E;
    };
    std::vector<Placing> order;
    order.reserve(entries.size());
    // These pointers point into `entries`, which must outlive the loop.
    for (const Entry& e : entries)
        order.push_back({HomeSlot(e.Size, e.Crc), &e});
    // Entries of one home keep their record order, and so their slots.
    std::stable_sort(order.begin(), order.end(),
                     [](const Placing& a, const Placing& b) { return a.Home < b.Home; });
    const auto homeOf = [&order](size_t i) { return order[i].Home; };
    std::vector<const Entry*> later;
    for (size_t at = 0; at < order.size();) {
        const Stretch s = NextStretch(at, order.size(), homeOf, head_.Capacity, kBlockSlots);
        stretch_.resize(size_t(s.End - s.First) * kSlotBytes);
        if (!ReadSlots(s.First, s.End - s.First, stretch_.data()))
            return false;
        // The bounds start inverted, so low < high only when a slot has changed. The write covers
        // the range from low to high, and the untouched slots inside it go back as they were read.
        uint32_t low = s.End, high = s.First;  // the slots changed
        for (; at < s.Next; ++at) {
            const Entry& e = *order[at].E;
            uint32_t slot = order[at].Home;
            int32_t found = 0;
            switch (ProbeIn(stretch_.data(), s.First, s.End, e.Size, e.Crc, slot, found)) {
            case Probed::Free:
                // The buffer itself is updated, so a later entry with the same home probes past
                // this one and takes the next slot.
                PutSlot(stretch_.data() + size_t(slot - s.First) * kSlotBytes, e);
                ++used;
                low = std::min(low, slot);
                high = std::max(high, slot + 1);
                break;
            case Probed::Found:
                break;
            // PlaceOne probes the disk from the entry's home again. The disk must therefore
            // already hold every stretch's writes, which is why this waits until after the loop.
            case Probed::Beyond:
                // Its run of full slots goes on past the stretch: it is placed
                // once the stretches are written.
                later.push_back(&e);
                break;
            }
        }
        if (low < high &&
            !WriteAt(kHeadBytes + uint64_t(low) * kSlotBytes,
                     std::string_view(stretch_.data() + size_t(low - s.First) * kSlotBytes,
                                      size_t(high - low) * kSlotBytes)))
            return false;
    }
    for (const Entry* e : later)
        if (!PlaceOne(*e, used))
            return false;
    return true;
}

bool QuestionIndexFile::ReadAllEntries(std::vector<Entry>& out) {
    // A chunk of 4096 slots is 49152 bytes per read.
    constexpr uint32_t kChunk = 4096;
    std::vector<char> bytes(size_t(kChunk) * kSlotBytes);
    for (uint32_t first = 0; first < head_.Capacity; first += kChunk) {
        const uint32_t slots = std::min(kChunk, head_.Capacity - first);
        if (!ReadAt(fd_, kHeadBytes + uint64_t(first) * kSlotBytes, bytes.data(),
                    size_t(slots) * kSlotBytes))
            return false;
        for (uint32_t s = 0; s < slots; ++s) {
            const char* p = bytes.data() + size_t(s) * kSlotBytes;
            const int32_t n = le::I32(p + 8);
            if (n != 0)
                out.push_back({le::U32(p), le::U32(p + 4), n});
        }
    }
    return true;
}

bool QuestionIndexFile::WriteAt(uint64_t offset, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t r = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            // A write of 0 bytes is reported as a full disk, so the caller's strerror message has
            // a reason.
            if (r == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(r);
    }
    return true;
}

bool QuestionIndexFile::Store(uint64_t coveredSize, int32_t count, uint32_t tailCrc) {
    if (fd_ < 0 || broken_ || grow_) {
        // Written anew: the old table's entries (when it reads), then the added
        // ones, in record order.
        std::vector<Entry> entries;
        // A broken table is read once more. If that read fails too, the file is left alone for the
        // next run.
        if (fd_ >= 0 && !ReadAllEntries(entries)) {
            LogWarning("ResultsBase", "cannot read " + path_ + ": " + std::strerror(errno) +
                                          "; it is left for the next run to index anew");
            return false;
        }
        entries.insert(entries.end(), added_.begin(), added_.end());
        // Build keeps the first entry of each key it meets, so the lowest record number wins. A
        // stable sort also keeps old entries ahead of added ones that have the same number.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.Number < b.Number; });
        return Build(path_, entries, coveredSize, count, tailCrc);
    }
    // PlaceEntries raises next.Used by one for each slot it fills.
    Head next = head_;
    next.CoveredSize = coveredSize;
    next.Count = count;
    next.TailCrc = tailCrc;
    // Marked first, so that a run ended among the slots leaves an index that the
    // next run does not trust.
    bool ok = WriteAt(0, HeadBytes(head_, kBeingChanged));
    ok = ok && PlaceEntries(added_, next.Used);
    // The whole head is written only after every slot is placed. If any step fails, the file keeps
    // its "being changed" mark and Open rejects it.
    ok = ok && WriteAt(0, HeadBytes(next, kWhole));
    if (!ok) {
        LogWarning("ResultsBase", "cannot bring " + path_ + " up to date: " +
                                      std::strerror(errno) +
                                      "; the next run indexes the base anew");
        return false;
    }
    // The head and added_ change only on success. known_ keeps its answers.
    head_ = next;
    added_.clear();
    return true;
}

bool QuestionIndexFile::Build(const std::string& path, const std::vector<Entry>& entries,
                              uint64_t coveredSize, int32_t count, uint32_t tailCrc) {
    // The capacity stops at kMostCapacity, and this limit keeps the table at most half full.
    if (entries.size() >= kMostCapacity / 2) {
        LogWarning("ResultsBase", "the index is not written: the base holds too many texts");
        return false;
    }
    Head head;
    head.CoveredSize = coveredSize;
    head.Count = count;
    head.TailCrc = tailCrc;
    head.Capacity = kLeastCapacity;
    // For example, 1500 entries grow the capacity from 1024 to 2048 and then to 4096. The loop
    // stops there because 2048 is at least 1500.
    while (head.Capacity / 2 < entries.size() && head.Capacity < kMostCapacity)
        head.Capacity *= 2;
    // A zero-filled table starts with every slot free.
    std::string table(kHeadBytes + size_t(head.Capacity) * kSlotBytes, '\0');
    const uint32_t mask = head.Capacity - 1;
    for (const Entry& e : entries) {
        uint32_t i = static_cast<uint32_t>(Hash(e.Size, e.Crc)) & mask;
        // The probe wraps through the mask. It always finds a free slot because the capacity is
        // more than twice the number of entries.
        for (;; i = (i + 1) & mask) {
            char* p = table.data() + kHeadBytes + size_t(i) * kSlotBytes;
            if (le::I32(p + 8) == 0) {
                PutSlot(p, e);
                ++head.Used;
                break;
            }
            if (le::U32(p) == e.Size && le::U32(p + 4) == e.Crc)
                break;
        }
    }
    // The head goes in last, so it carries the final count of used slots.
    table.replace(0, kHeadBytes, HeadBytes(head, kWhole));
    // Straight to the disk, not through the writer's disk: the index never makes
    // a run fail, so it takes no part in what a run writes or takes back.
    try {
        // The file is written through PendingFile and committed only after the whole table is
        // written. A ResultsIoError from any step is logged, and Build returns false.
        PendingFile file;
        file.Begin(ResultsDisk::System(), path);
        file.Write(table);
        file.Commit();
        return true;
    } catch (const ResultsIoError& e) {
        LogWarning("ResultsBase", std::string("the index is not written: ") + e.what());
        return false;
    }
}

bool QuestionIndexFile::TailCrc(int fd, uint64_t size, uint32_t& crc) {
    // A prefix shorter than 4096 bytes has its CRC taken over all of it. A size of 0 reads
    // nothing.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kTailCheckBytes));
    char bytes[kTailCheckBytes];
    // This reads the bytes from size - n up to size. A size of 10000 reads bytes 5904 through
    // 9999.
    if (!ReadAt(fd, size - n, bytes, n))
        return false;
    crc = Crc32(bytes, n);
    return true;
}
