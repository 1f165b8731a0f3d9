#pragma once
// What the fuzz targets over the readers share: a check that stops the run, and
// a log sink that counts the readers' lines, so that a target can hold a reader
// to a bounded number of lines however many records its input has.

#include "common/Log.h"

#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The lines logged since the sink was installed or the count was last read.
class LogCounter {
public:
    LogCounter() { SetLogSink(&Count); }
    size_t Take() {
        const size_t n = Lines();
        Lines() = 0;
        return n;
    }

private:
    static size_t& Lines() {
        static size_t n = 0;
        return n;
    }
    static void Count(LogLevel, std::string_view, std::string_view) { ++Lines(); }
};

}  // namespace fuzz
