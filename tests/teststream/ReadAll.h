#pragma once
// Reads a whole stream group by group, without selection, as the inspect tool does.

#include "common/RandomGen.h"
#include "common/comtypes.h"
#include "testing/core/TestStream.h"

#include <string>
#include <vector>

struct ReadAllResult {
    TestHeader header;
    TestOptions options;
    std::vector<TestGroup> groups;
    size_t left = 0;  // bytes the reading did not consume
};

inline ReadAllResult ReadAll(const std::string& bytes, uint64_t seed = 1) {
    RandomGen::Instance().Seed(seed);
    TMemoryStream s(bytes);
    TestStreamReader reader(s);
    ReadAllResult r;
    reader.ReadHeader(r.header, r.options);
    for (int32_t g = 1; g <= r.header.GroupCount; ++g) {
        r.groups.emplace_back();
        reader.ReadGroup(g, r.header, r.options, r.groups.back());
    }
    r.left = reader.Left();
    return r;
}
