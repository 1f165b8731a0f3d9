#include "textbook/core/BookResults.h"

#include "common/ByteCursor.h"
#include "common/Cp1251.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace {

std::string_view UsableBuffer(const StoredResults& results) {
    const size_t length =
        results.ResultLength > 0 ? static_cast<size_t>(results.ResultLength) : 0;
    return std::string_view(results.ResultBuffer).substr(0, length);
}

}  // namespace

std::optional<StoredResults> StoredResultsFromValues(const StoredValue& count,
                                                     const StoredValue& length,
                                                     const StoredValue& buffer,
                                                     std::string* repair) {
    if (count.Type == StoredValue::Kind::Missing && buffer.Type == StoredValue::Kind::Missing)
        return std::nullopt;
    if (buffer.Type != StoredValue::Kind::Binary && buffer.Type != StoredValue::Kind::Missing)
        return std::nullopt;
    StoredResults r;
    r.ResultBuffer = buffer.Data;
    const std::optional<int32_t> n = UsableCount(count);
    const std::optional<int32_t> len = UsableCount(length);
    if (n && len) {
        r.ResultCnt = *n;
        r.ResultLength = *len;
        return r;
    }
    // Recounted from the records that read whole, within the length when it is
    // usable.
    const std::string_view used =
        len ? std::string_view(r.ResultBuffer)
                  .substr(0, std::min<size_t>(static_cast<size_t>(*len), r.ResultBuffer.size()))
            : std::string_view(r.ResultBuffer);
    const ResultBufferWalk walk = WalkResultBuffer(used, INT32_MAX);
    const size_t end =
        walk.Entries.empty() ? 0 : walk.Entries.back().Offset + walk.Entries.back().Size;
    r.ResultCnt = static_cast<int32_t>(walk.Entries.size());
    r.ResultLength = static_cast<int32_t>(end);
    if (repair)
        *repair = "recounted " + std::to_string(r.ResultCnt) + " entries in " +
                  std::to_string(end) + " bytes (ResultCnt " + (n ? "usable" : "unusable") +
                  ", ResultLength " + (len ? "usable" : "unusable") + ")";
    return r;
}

std::vector<BookResultRecord> ReadStoredResults(const StoredResults& results) {
    std::vector<BookResultRecord> records;
    for (ResultBufferEntry& e : WalkResultBuffer(UsableBuffer(results), results.ResultCnt).Entries)
        records.push_back(std::move(e.Record));
    return records;
}

std::vector<std::string> CollectExamineeNames(const StoredResults& results) {
    std::vector<std::string> names;
    std::vector<std::string> folded;
    for (const BookResultRecord& r : ReadStoredResults(results)) {
        std::string key = AnsiLowerCase(r.ExamineeName);
        if (std::find(folded.begin(), folded.end(), key) != folded.end())
            continue;
        folded.push_back(std::move(key));
        names.push_back(r.ExamineeName);
    }
    return names;
}

DeleteOutcome DeleteResult(StoredResults& results, std::string_view target) {
    int64_t number = 0;
    const char* first = target.data();
    const char* last = target.data() + target.size();
    // An optional sign, no blanks, as the integer conversion takes it.
    if (first != last && *first == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, last, number);
    if (target.empty() || ec != std::errc() || ptr != last)
        return DeleteOutcome::NotANumber;
    if (number < 1 || number > results.ResultCnt)
        return DeleteOutcome::NoSuchEntry;
    std::optional<ResultBufferRewrite> rewritten = RemoveBookResult(
        UsableBuffer(results), results.ResultCnt, static_cast<int32_t>(number));
    if (!rewritten)
        return DeleteOutcome::NoSuchEntry;
    results.ResultBuffer = std::move(rewritten->Buffer);
    results.ResultLength = static_cast<int32_t>(results.ResultBuffer.size());
    // The count follows what was written: a damaged tail is not counted on.
    results.ResultCnt = rewritten->Count;
    return DeleteOutcome::Deleted;
}

std::string NotANumberMessage(std::string_view target) {
    return "'" + std::string(target) + "' is not a valid integer value";
}
