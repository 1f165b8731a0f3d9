#pragma once
// The viewer's settings: those of its own and those kept under a book's key
// (handoff::BookKey of the book title), one definition per value.

#include "common/HandOff.h"
#include "platform/Settings.h"

#include <cstdint>
#include <string>

// Where the viewer's settings of its own live (not the book's key).
constexpr const char* kViewerSettingsKey = "Software\\Quorvel\\EBook";
// The value holding the maker's web address behind the logos.
constexpr const char* kMakerAddressValue = "MakerAddress";
constexpr const char* kDefaultMakerAddress = "http://www.quorvel.ru/";

namespace book_settings {

inline const Setting<std::string> MakerAddress{RootKey::CurrentUser, kViewerSettingsKey,
                                               kMakerAddressValue, kDefaultMakerAddress};

// The width of the contents pane, written after the splitter moved.
inline Setting<int32_t> ContentWidth(const std::string& bookKey) {
    return {RootKey::CurrentUser, bookKey, "ContentWidth", 0};
}

// The full-screen command's check mark; written, not read back at start.
inline Setting<bool> FullScreen(const std::string& bookKey) {
    return {RootKey::CurrentUser, bookKey, "FullScreen", false};
}

// The stored credit-mode results the testing module appends.
inline Setting<int32_t> ResultCnt(const std::string& bookKey) {
    return {RootKey::CurrentUser, bookKey, handoff::kResultCntValue, 0};
}
inline Setting<int32_t> ResultLength(const std::string& bookKey) {
    return {RootKey::CurrentUser, bookKey, handoff::kResultLengthValue, 0};
}
inline Setting<BinaryValue> ResultBuffer(const std::string& bookKey) {
    return {RootKey::CurrentUser, bookKey, handoff::kResultBufferValue, {}};
}

// One value of a bookmark ("BookMark" + n, "BookMarkComm" + n).
inline Setting<std::string> BookmarkValue(const std::string& bookKey, const std::string& name) {
    return {RootKey::CurrentUser, bookKey, name, {}};
}

}  // namespace book_settings
