#pragma once
// "questions.idx", the index of the local base's question texts kept beside
// "questions.dat": text size and CRC -> the number of the first record with them.
//
// The file is a hash table with open addressing, so that a run reads the parts
// of it where its texts belong instead of the whole base: a head of kHeadBytes,
// then `Capacity` slots {uint32 text size, uint32 CRC, int32 record number;
// 0 = free}. The head records how much of "questions.dat" the table covers (its
// size, its record count and the CRC of its last bytes before that size): a base
// that changed in any other way than by records appended after it is indexed
// anew. The index is derived data and is never a reason for a run to fail: when
// it cannot be read or written, the base is read whole as before and the file is
// written anew at the next chance.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QuestionIndexFile {
public:
    static constexpr size_t kHeadBytes = 64;
    static constexpr size_t kSlotBytes = 12;
    // How many bytes at the end of the covered part of "questions.dat" the head's
    // CRC takes in.
    static constexpr size_t kTailCheckBytes = 4096;

    struct Entry {
        uint32_t Size = 0;
        uint32_t Crc = 0;
        int32_t Number = 0;
    };
    struct Head {
        uint64_t CoveredSize = 0;  // bytes of "questions.dat" the table holds
        int32_t Count = 0;         // records in those bytes
        uint32_t TailCrc = 0;      // CRC of their last kTailCheckBytes at most
        uint32_t Capacity = 0;     // slots, a power of two
        uint32_t Used = 0;
    };

    explicit QuestionIndexFile(std::string path) : path_(std::move(path)) {}
    ~QuestionIndexFile();
    QuestionIndexFile(const QuestionIndexFile&) = delete;
    QuestionIndexFile& operator=(const QuestionIndexFile&) = delete;

    // Opens the file and reads its head: false when it is missing, does not read
    // as an index, or was left half changed by a run that ended before it was
    // done (all logged but "missing").
    bool Open();
    const Head& FileHead() const { return head_; }

    // The record number of (size, crc), 0 when the table has none. Entries added
    // since Open count.
    int32_t Find(uint32_t size, uint32_t crc);
    // Looks up many keys at once, going through the table in file order: the
    // later Find of any of them reads nothing. A run's texts are spread over
    // the whole table, and one read per stretch of it costs far less than one
    // per text.
    struct Key {
        uint32_t Size = 0;
        uint32_t Crc = 0;
    };
    void FindAll(const std::vector<Key>& keys);
    // Adds an entry unless one with its size and CRC is there already. The
    // table takes it at Store.
    void Add(const Entry& e);

    // Writes the added entries in place and then a head covering coveredSize and
    // count of "questions.dat"; a table that would be too full is written anew,
    // larger. False (logged) when that failed: the file is then marked as half
    // changed or no longer matches the base, so the next run indexes anew.
    // The entries go in a stretch of the table at a time, in file order: one
    // read and one write per stretch.
    bool Store(uint64_t coveredSize, int32_t count, uint32_t tailCrc);

    // Writes a new index file holding entries (in record order: the first of each
    // size and CRC wins) over path. False (logged) when that failed.
    static bool Build(const std::string& path, const std::vector<Entry>& entries,
                      uint64_t coveredSize, int32_t count, uint32_t tailCrc);

    // The CRC of the last kTailCheckBytes (at most) of the file's first size bytes,
    // as the head records it; false when they cannot be read.
    static bool TailCrc(int fd, uint64_t size, uint32_t& crc);

private:
    static constexpr uint32_t kBlockSlots = 32;

    static uint64_t KeyOf(uint32_t size, uint32_t crc) {
        return (static_cast<uint64_t>(size) << 32) | crc;
    }
    uint32_t HomeSlot(uint32_t size, uint32_t crc) const;
    // Probes from `slot` on, reading block by block, and leaves slot where it
    // stopped: at a free slot (found 0), at the entry (found: its number), or
    // at Capacity when every slot is taken. False when a read failed.
    bool ProbeReading(uint32_t size, uint32_t crc, uint32_t& slot, int32_t& found);
    bool ReadSlots(uint32_t first, uint32_t count, char* out);
    // A lookup could not read the table: logged, and lookups miss from now on.
    void LookupFailed();
    // Puts entries into their slots (used counts those taken); false when a
    // read or write failed, with errno set.
    bool PlaceEntries(const std::vector<Entry>& entries, uint32_t& used);
    bool PlaceOne(const Entry& e, uint32_t& used);
    bool ReadAllEntries(std::vector<Entry>& out);
    bool WriteAt(uint64_t offset, std::string_view bytes);

    std::string path_;
    int fd_ = -1;
    bool broken_ = false;  // a read failed: lookups miss, Store writes anew
    Head head_;
    // What lookups found since Open (0: not in the table), added entries too.
    std::unordered_map<uint64_t, int32_t> known_;
    std::vector<Entry> added_;  // since Open, in order
    std::vector<char> stretch_;  // one stretch of the table, reused
    bool grow_ = false;  // too full to take more: Store writes a larger table
};
