#include "common/WarningTally.h"

#include "common/Log.h"

#include <cstdio>

WarningTally::WarningTally(std::string_view where, std::string_view what)
    : where_(where), what_(what) {}

WarningTally::~WarningTally() {
    try {
        Flush();
    } catch (...) {
        // Only memory for the line can be missing here, and a destructor must
        // not throw: say so without building a text.
        std::fputs("warning: WarningTally: counted warnings lost for lack of memory\n", stderr);
    }
}

void WarningTally::Flush() {
    if (count_ == 0)
        return;
    std::string line = what_ + ": ";
    if (count_ > 1)
        line += std::to_string(count_) + " times, the first: ";
    line += first_;
    count_ = 0;
    first_.clear();
    LogWarning(where_, line);
}
