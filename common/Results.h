#pragma once
// Result comments chosen by a score band, for the whole test and per section.

#include "common/comtypes.h"

#include <memory>
#include <string>
#include <vector>

class TTestResult {
public:
    virtual ~TTestResult() = default;
    int32_t Low = 0;
    int32_t High = 0;
    // In the testing module: the band's blob as stored (bzip2 rich text); in the
    // report library: the decompressed rich text.
    TMemoryStream Text;
};

class TGroupResult : public TTestResult {
public:
    uint8_t InPercent = 0;
    int32_t GroupIndex = 0;
    std::string GroupName;
};

// The lists own their items.
using TTestResultList = std::vector<std::unique_ptr<TTestResult>>;
using TGroupResultList = std::vector<std::unique_ptr<TGroupResult>>;
