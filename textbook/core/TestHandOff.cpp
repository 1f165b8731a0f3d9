#include "textbook/core/TestHandOff.h"

#include "common/NameScrambler.h"
#include "common/comtypes.h"

std::string BookNameResource(std::string_view title) {
    TMemoryStream s;
    s.WriteString(title);
    return s.Data();
}

std::string BookCfgResource() { return std::string(29, '\0'); }

std::string BookUserResource(const StoredResults* results) {
    if (!results)
        return {};
    TMemoryStream s;
    for (const std::string& name : CollectExamineeNames(*results)) {
        const std::string scrambled = ScrambleName(name);
        const auto n = static_cast<int32_t>(scrambled.size());
        s.WriteInt(n + 20);
        s.WriteInt(n);
        s.WriteBytes(scrambled);
        for (int i = 0; i < 4; ++i)
            s.WriteInt(0);
    }
    return s.Data();
}
