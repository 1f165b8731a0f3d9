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
constexpr int32_t kWhole = 0, kBeingChanged = 1;
constexpr uint32_t kLeastCapacity = 1024;
// Far more than a base ever holds; a head claiming more is no index of ours.
constexpr uint32_t kMostCapacity = 1u << 28;

uint64_t Hash(uint32_t size, uint32_t crc) {
    uint64_t k = (static_cast<uint64_t>(size) << 32) | crc;
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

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

void PutSlot(char* p, const QuestionIndexFile::Entry& e) {
    le::PutU32(p, e.Size);
    le::PutU32(p + 4, e.Crc);
    le::PutU32(p + 8, static_cast<uint32_t>(e.Number));
}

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
    head_ = Head{};
    return false;
}

QuestionIndexFile::Block* QuestionIndexFile::BlockAt(uint32_t block) {
    const auto it = blocks_.find(block);
    if (it != blocks_.end())
        return &it->second;
    const uint32_t first = block * kBlockSlots;
    const uint32_t slots = std::min(kBlockSlots, head_.Capacity - first);
    Block bytes(size_t(slots) * kSlotBytes);
    if (!ReadAt(fd_, kHeadBytes + uint64_t(first) * kSlotBytes, bytes.data(), bytes.size())) {
        LogWarning("ResultsBase", "cannot read " + path_ + ": " + std::strerror(errno) +
                                      "; its texts are added again");
        broken_ = true;
        return nullptr;
    }
    return &blocks_.emplace(block, std::move(bytes)).first->second;
}

int32_t QuestionIndexFile::Find(uint32_t size, uint32_t crc) {
    if (fd_ < 0 || broken_)
        return 0;
    const uint32_t mask = head_.Capacity - 1;
    uint32_t i = static_cast<uint32_t>(Hash(size, crc)) & mask;
    for (uint32_t probes = 0; probes < head_.Capacity; ++probes, i = (i + 1) & mask) {
        Block* block = BlockAt(i / kBlockSlots);
        if (!block)
            return 0;
        const char* p = block->data() + size_t(i % kBlockSlots) * kSlotBytes;
        const int32_t n = le::I32(p + 8);
        if (n == 0)
            return 0;
        if (le::U32(p) == size && le::U32(p + 4) == crc)
            return n;
    }
    return 0;
}

void QuestionIndexFile::Add(const Entry& e) {
    added_.push_back(e);
    if (fd_ < 0 || broken_ || grow_)
        return;
    // Past seven tenths full, probes grow long: Store writes a larger table.
    if (uint64_t(head_.Used + 1) * 10 > uint64_t(head_.Capacity) * 7) {
        grow_ = true;
        return;
    }
    const uint32_t mask = head_.Capacity - 1;
    uint32_t i = static_cast<uint32_t>(Hash(e.Size, e.Crc)) & mask;
    for (uint32_t probes = 0; probes < head_.Capacity; ++probes, i = (i + 1) & mask) {
        Block* block = BlockAt(i / kBlockSlots);
        if (!block)
            return;
        char* p = block->data() + size_t(i % kBlockSlots) * kSlotBytes;
        if (le::I32(p + 8) == 0) {
            PutSlot(p, e);
            ++head_.Used;
            if (std::find(dirty_.begin(), dirty_.end(), i / kBlockSlots) == dirty_.end())
                dirty_.push_back(i / kBlockSlots);
            return;
        }
        if (le::U32(p) == e.Size && le::U32(p + 4) == e.Crc)
            return;
    }
}

bool QuestionIndexFile::ReadAllEntries(std::vector<Entry>& out) {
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
        if (fd_ >= 0 && !ReadAllEntries(entries)) {
            LogWarning("ResultsBase", "cannot read " + path_ + ": " + std::strerror(errno) +
                                          "; it is left for the next run to index anew");
            return false;
        }
        entries.insert(entries.end(), added_.begin(), added_.end());
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.Number < b.Number; });
        return Build(path_, entries, coveredSize, count, tailCrc);
    }
    Head next = head_;
    next.CoveredSize = coveredSize;
    next.Count = count;
    next.TailCrc = tailCrc;
    // Marked first, so that a run ended among the slots leaves an index that the
    // next run does not trust.
    bool ok = WriteAt(0, HeadBytes(head_, kBeingChanged));
    std::sort(dirty_.begin(), dirty_.end());
    for (size_t i = 0; ok && i < dirty_.size(); ++i) {
        const Block& b = blocks_.at(dirty_[i]);
        ok = WriteAt(kHeadBytes + uint64_t(dirty_[i]) * kBlockSlots * kSlotBytes,
                     std::string_view(b.data(), b.size()));
    }
    ok = ok && WriteAt(0, HeadBytes(next, kWhole));
    if (!ok) {
        LogWarning("ResultsBase", "cannot write " + path_ + ": " + std::strerror(errno) +
                                      "; the next run indexes the base anew");
        return false;
    }
    head_ = next;
    dirty_.clear();
    added_.clear();
    return true;
}

bool QuestionIndexFile::Build(const std::string& path, const std::vector<Entry>& entries,
                              uint64_t coveredSize, int32_t count, uint32_t tailCrc) {
    if (entries.size() >= kMostCapacity / 2) {
        LogWarning("ResultsBase", "the index is not written: the base holds too many texts");
        return false;
    }
    Head head;
    head.CoveredSize = coveredSize;
    head.Count = count;
    head.TailCrc = tailCrc;
    head.Capacity = kLeastCapacity;
    while (head.Capacity / 2 < entries.size() && head.Capacity < kMostCapacity)
        head.Capacity *= 2;
    std::string table(kHeadBytes + size_t(head.Capacity) * kSlotBytes, '\0');
    const uint32_t mask = head.Capacity - 1;
    for (const Entry& e : entries) {
        uint32_t i = static_cast<uint32_t>(Hash(e.Size, e.Crc)) & mask;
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
    table.replace(0, kHeadBytes, HeadBytes(head, kWhole));
    // Straight to the disk, not through the writer's disk: the index never makes
    // a run fail, so it takes no part in what a run writes or takes back.
    try {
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
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kTailCheckBytes));
    char bytes[kTailCheckBytes];
    if (!ReadAt(fd, size - n, bytes, n))
        return false;
    crc = Crc32(bytes, n);
    return true;
}
