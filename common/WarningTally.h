#pragma once
// One log line for a warning that a reading of outside bytes would otherwise
// give once per record: a file of zeros, or of one bad record repeated, made
// gigabytes of standard error. A reading counts the warnings of one kind and
// logs them once, when it ends, with their number and the first of them.

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

class WarningTally {
public:
    // where: as for LogWarning; what: the kind of warning, without the detail
    // of the record ("information file names refused").
    WarningTally(std::string_view where, std::string_view what);
    // Logs what is counted and not logged yet: also when the reading ends
    // with an exception, so the warnings before it are not lost.
    ~WarningTally();
    WarningTally(const WarningTally&) = delete;
    WarningTally& operator=(const WarningTally&) = delete;

    // One more; detail (which record, and what of it) is kept for the first only.
    void Add(std::string_view detail) {
        if (count_++ == 0)
            first_ = detail;
    }
    // The same, with the detail made only for the first: a reading of
    // millions of records builds no text per record.
    template <class MakeDetail>
        requires std::invocable<MakeDetail&>
    void Add(MakeDetail&& detail) {
        if (count_++ == 0)
            first_ = detail();
    }

    size_t Count() const { return count_; }

    // Logs the line now (nothing when none was counted) and counts anew:
    // "<what>: <detail>" for one, "<what>: <n> times, the first: <detail>"
    // for more.
    void Flush();

private:
    std::string where_;
    std::string what_;
    std::string first_;
    size_t count_ = 0;
};
