#pragma once
// The resources written into the extracted testing module before a test starts
// ("TEST1" is the test node's Extra stream as it is).

#include "textbook/core/BookResults.h"

#include <string>
#include <string_view>

// "BOOKNAME": int32 byte count, then the title's bytes.
std::string BookNameResource(std::string_view title);
// "BOOKCFG": an empty sign-in layout, 29 zero bytes.
std::string BookCfgResource();
// "BOOKUSER": one examinee record per distinct name in the stored results
// (int32 n + 20, int32 n, the n-byte scrambled name, four int32 zeros).
// "" when there is none: the resource is then not written.
std::string BookUserResource(const StoredResults* results);
