#pragma once
// "questions.idx", the index of the local base's question texts kept beside
// "questions.dat": text size and CRC -> the number of the first record with them.
//
// The file is a hash table with open addressing, so that a lookup reads one small
// block of it instead of the whole base: a head of kHeadBytes, then `Capacity`
// slots {uint32 text size, uint32 CRC, int32 record number; 0 = free}. The head
// records how much of "questions.dat" the table covers (its size, its record
// count and the CRC of its last bytes before that size): a base that changed in
// any other way than by records appended after it is indexed anew. The index is
// derived data and is never a reason for a run to fail: when it cannot be read
// or written, the base is read whole as before and the file is written anew at
// the next chance.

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
    // Adds an entry unless one with its size and CRC is there already.
    void Add(const Entry& e);

    // Writes the added entries in place and then a head covering coveredSize and
    // count of "questions.dat"; a table that would be too full is written anew,
    // larger. False (logged) when that failed: the file is then marked as half
    // changed or no longer matches the base, so the next run indexes anew.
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
    using Block = std::vector<char>;

    Block* BlockAt(uint32_t block);
    bool ReadAllEntries(std::vector<Entry>& out);
    bool WriteAt(uint64_t offset, std::string_view bytes);

    std::string path_;
    int fd_ = -1;
    bool broken_ = false;  // a read failed: lookups miss, Store writes anew
    Head head_;
    std::unordered_map<uint32_t, Block> blocks_;  // read so far, by block number
    std::vector<uint32_t> dirty_;                 // blocks changed by Add
    std::vector<Entry> added_;                    // since Open, in order
    bool grow_ = false;  // too full to take more: Store writes a larger table
};
