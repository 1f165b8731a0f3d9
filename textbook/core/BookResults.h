#pragma once
// The book's stored credit-mode results: the registry values "ResultCnt",
// "ResultLength" and "ResultBuffer" under the book's key, read field by field,
// and what the viewer makes of them (examinee names for the testing module, a
// deletion).

#include "common/ResultFiles.h"
#include "common/StoredValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The three values as read from the registry.
struct StoredResults {
    int32_t ResultCnt = 0;
    int32_t ResultLength = 0;
    std::string ResultBuffer;
};

// The three values as the results page, the hand-off and a deletion read them.
// nullopt when there are no stored results (neither "ResultCnt" nor
// "ResultBuffer") or the buffer is no binary value. A "ResultCnt" or
// "ResultLength" that is missing, negative or not an integer is recounted from
// the buffer's whole records; repair, when given, then says what was done.
std::optional<StoredResults> StoredResultsFromValues(const StoredValue& count,
                                                     const StoredValue& length,
                                                     const StoredValue& buffer,
                                                     std::string* repair = nullptr);

// Walks ResultCnt entries, never past ResultLength bytes (nor past the
// buffer): an entry that would run past the end ends the walk, the entries
// before it stay. The length prefixes are stepped over, not trusted.
std::vector<BookResultRecord> ReadStoredResults(const StoredResults& results);

// Distinct examinee names in order of first appearance; names that differ
// only in letter case (code page 1251) count once, in the form met first.
std::vector<std::string> CollectExamineeNames(const StoredResults& results);

enum class DeleteOutcome { Deleted, NoSuchEntry, NotANumber };

// Removes entry number target (1-based, decimal text) from the results; the
// other entries are copied field by field. On NoSuchEntry and NotANumber the
// results are left unchanged and nothing is to be written.
DeleteOutcome DeleteResult(StoredResults& results, std::string_view target);

// The conversion error text for a target that is not a whole number.
std::string NotANumberMessage(std::string_view target);
