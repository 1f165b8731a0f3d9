#pragma once
// How the targets that take several files at once lay them out in one input,
// shared by the targets and by make_seeds, which writes their seeds.

#include "common/ByteCursor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzseed {

// fuzz_resultbase: a byte of switches, the lengths of "groups.dat" and of
// "questions.dat" (uint16 each), their bytes, then "veskor.dt3" to the end.
// A length past the input takes what is left.
struct ResultBaseFiles {
    uint8_t Switches = 0;
    std::string_view Groups, Questions, Records;
};

inline std::string ResultBaseInput(uint8_t switches, std::string_view groups,
                                   std::string_view questions, std::string_view records) {
    std::string out(1, static_cast<char>(switches));
    for (const size_t n : {groups.size(), questions.size()}) {
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>((n >> 8) & 0xFF));
    }
    return out.append(groups).append(questions).append(records);
}

inline ResultBaseFiles SplitResultBaseInput(std::string_view in) {
    ResultBaseFiles f;
    const auto take = [&in](size_t n) {
        const std::string_view part = in.substr(0, n);
        in.remove_prefix(part.size());
        return part;
    };
    const auto length = [&]() {
        const std::string_view b = take(2);
        size_t n = 0;
        for (size_t i = 0; i < b.size(); ++i)
            n |= size_t(static_cast<uint8_t>(b[i])) << (8 * i);
        return n;
    };
    const std::string_view head = take(1);
    f.Switches = head.empty() ? 0 : static_cast<uint8_t>(head[0]);
    const size_t groups = length();
    const size_t questions = length();
    f.Groups = take(groups);
    f.Questions = take(questions);
    f.Records = in;
    return f;
}

// "questions.idx" without the free slots after its last used one: a table is
// kilobytes of zeros that a seed need not carry, since fuzz_resultsindex fills
// the file out to the size its head gives.
inline std::string CutIndex(std::string_view table, size_t headBytes = 64, size_t slotBytes = 12) {
    size_t end = headBytes;
    for (size_t at = headBytes; at + slotBytes <= table.size(); at += slotBytes)
        if (le::I32(table.data() + at + 8) != 0)
            end = at + slotBytes;
    return std::string(table.substr(0, end));
}

}  // namespace fuzzseed
