#include "platform/Settings.h"

#include "common/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kKey[] = "Software\\Quorvel\\RemoteModule";
// "Книга" in code page 1251, as a book title arrives.
const std::string kTitle = "\xCA\xED\xE8\xE3\xE0";

std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}

void Capture(LogLevel level, std::string_view where, std::string_view message) {
    if (level >= LogLevel::Warning)
        Lines().push_back(std::string(where) + ": " + std::string(message));
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", home_.Path().c_str(), 1);
        setenv("XDG_CONFIG_DIRS", machine_.Path().c_str(), 1);
        Lines().clear();
        previous_ = SetLogSink(&Capture);
    }
    void TearDown() override {
        SetLogSink(previous_);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CONFIG_DIRS");
    }
    // One line mentioning the value, from the settings.
    static bool Logged(const std::string& name) {
        for (const std::string& l : Lines())
            if (l.find(name) != std::string::npos)
                return true;
        return false;
    }

    TempDir home_;
    TempDir machine_;
    LogSink previous_ = nullptr;
};

// Writes a value of any type straight through the registry.
void Store(const std::string& key, const std::string& name, RegDataType type,
           const std::string& data) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    switch (type) {
    case RegDataType::Integer: reg.WriteInteger(name, settings_detail::DecodeInt(data)); break;
    case RegDataType::String: reg.WriteString(name, data); break;
    case RegDataType::Binary: reg.WriteBinaryData(name, data); break;
    }
}

}  // namespace

TEST_F(SettingsTest, MissingKeyOrValueGivesTheDefaultWithoutALogLine) {
    const Setting<int32_t> width{RootKey::CurrentUser, kKey, "ContentWidth", 257};
    const Setting<bool> full{RootKey::CurrentUser, kKey, "FullScreen", true};
    const Setting<std::string> address{RootKey::CurrentUser, kKey, "MakerAddress", "http://x/"};
    const Setting<BinaryValue> buffer{RootKey::CurrentUser, kKey, "ResultBuffer",
                                      BinaryValue{std::string("\0\1", 2)}};
    for (const bool keyExists : {false, true}) {
        if (keyExists) {
            ASSERT_TRUE(Registry().OpenKey(kKey, true));
        }
        EXPECT_EQ(width.Get(), 257) << keyExists;
        EXPECT_TRUE(full.Get()) << keyExists;
        EXPECT_EQ(address.Get(), "http://x/") << keyExists;
        EXPECT_EQ(buffer.Get(), BinaryValue{std::string("\0\1", 2)}) << keyExists;
        EXPECT_FALSE(width.Find().has_value()) << keyExists;
        EXPECT_FALSE(width.Exists()) << keyExists;
    }
    // Reading never creates anything.
    EXPECT_TRUE(Lines().empty()) << Lines().front();
}

TEST_F(SettingsTest, ValuesRoundTripThroughANewReader) {
    struct IntCase {
        const char* name;
        int32_t value;
    };
    for (const IntCase& c : {IntCase{"SplitterPos", -249}, IntCase{"Min", INT32_MIN},
                             IntCase{"Max", INT32_MAX}, IntCase{"Zero", 0}}) {
        ASSERT_TRUE((Setting<int32_t>{RootKey::CurrentUser, kKey, c.name, 7}.Set(c.value)));
        EXPECT_EQ((Setting<int32_t>{RootKey::CurrentUser, kKey, c.name, 7}.Get()), c.value)
            << c.name;
    }
    for (const bool on : {true, false}) {
        const Setting<bool> full{RootKey::CurrentUser, kKey, "FullScreen", !on};
        ASSERT_TRUE(full.Set(on));
        EXPECT_EQ(full.Get(), on);
    }
    for (const std::string& s : {std::string(), kTitle, std::string("a\0b", 3)}) {
        const Setting<std::string> text{RootKey::CurrentUser, kKey, "Server", "default"};
        ASSERT_TRUE(text.Set(s));
        EXPECT_EQ(text.Get(), s);
    }
    for (const std::string& bytes : {std::string(), std::string("\0\x01\xFF", 3)}) {
        const Setting<BinaryValue> buffer{RootKey::CurrentUser, kKey, "ResultBuffer",
                                          BinaryValue{"default"}};
        ASSERT_TRUE(buffer.Set(BinaryValue{bytes}));
        EXPECT_EQ(buffer.Get().bytes, bytes);
    }
    // Stored with the registry's own types, so that a plain reader agrees.
    Registry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadInteger("SplitterPos"), -249);
    EXPECT_FALSE(reg.ReadBool("FullScreen"));
    EXPECT_EQ(reg.ReadString("Server"), std::string("a\0b", 3));
    EXPECT_EQ(reg.ReadBinaryData("ResultBuffer"), std::string("\0\x01\xFF", 3));
    EXPECT_TRUE(Lines().empty()) << Lines().front();
}

TEST_F(SettingsTest, BooleanReadsAnyNonZeroIntegerAsTrue) {
    Store(kKey, "FullScreen", RegDataType::Integer, settings_detail::EncodeInt(-2));
    EXPECT_TRUE((Setting<bool>{RootKey::CurrentUser, kKey, "FullScreen", false}.Get()));
}

TEST_F(SettingsTest, ValueOfAnotherTypeGivesTheDefaultAndALogLine) {
    struct Case {
        RegDataType stored;
        std::string data;
        RegDataType wanted;
    };
    const Case cases[] = {
        {RegDataType::String, "80", RegDataType::Integer},
        {RegDataType::Binary, std::string("\1\0\0\0", 4), RegDataType::Integer},
        {RegDataType::Integer, settings_detail::EncodeInt(1), RegDataType::String},
        {RegDataType::Binary, "abc", RegDataType::String},
        {RegDataType::String, "abc", RegDataType::Binary},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Value" + std::to_string(++n);
        Store(kKey, name, c.stored, c.data);
        Lines().clear();
        switch (c.wanted) {
        case RegDataType::Integer:
            EXPECT_EQ((Setting<int32_t>{RootKey::CurrentUser, kKey, name, 42}.Get()), 42);
            EXPECT_FALSE((Setting<bool>{RootKey::CurrentUser, kKey, name, false}.Get()));
            break;
        case RegDataType::String:
            EXPECT_EQ((Setting<std::string>{RootKey::CurrentUser, kKey, name, "def"}.Get()),
                      "def");
            break;
        case RegDataType::Binary:
            EXPECT_EQ((Setting<BinaryValue>{RootKey::CurrentUser, kKey, name, {}}.Get().bytes),
                      "");
            break;
        }
        EXPECT_TRUE(Logged(name)) << name;
        // The stored value stays as it was.
        EXPECT_TRUE((Setting<int32_t>{RootKey::CurrentUser, kKey, name, 0}.Exists()));
    }
}

TEST_F(SettingsTest, FailedWriteIsReportedAndLogged) {
    // The superuser writes into read-only folders, so the failures are made by
    // what stands in the way: a file where the folder of the hives belongs, and
    // a folder where the hive file belongs.
    struct Case {
        const char* what;
        void (*arrange)(const std::string& home);
    };
    const Case cases[] = {
        {"a file in place of the folder",
         [](const std::string& home) { std::ofstream(home + "/quorvel-registry") << "x"; }},
        {"a folder in place of the hive",
         [](const std::string& home) {
             fs::create_directories(home + "/quorvel-registry/HKEY_CURRENT_USER.hive/x");
         }},
    };
    for (const Case& c : cases) {
        TempDir home;
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        c.arrange(home.Path());
        Lines().clear();
        const Setting<int32_t> pos{RootKey::CurrentUser, kKey, "SplitterPos", 193};
        EXPECT_FALSE(pos.Set(5)) << c.what;
        EXPECT_TRUE(Logged("SplitterPos")) << c.what;
        EXPECT_EQ(pos.Get(), 193) << c.what;
        Lines().clear();
        EXPECT_FALSE((Setting<BinaryValue>{RootKey::CurrentUser, kKey, "ResultBuffer", {}}.Set(
            BinaryValue{"abc"})))
            << c.what;
        EXPECT_TRUE(Logged("ResultBuffer")) << c.what;
    }
}

TEST_F(SettingsTest, TwoSettingsInOneKeyKeepEachOther) {
    const std::string key = "\\Software\\Quorvel\\EBook\\" + kTitle;
    const Setting<int32_t> width{RootKey::CurrentUser, key, "ContentWidth", 0};
    const Setting<bool> full{RootKey::CurrentUser, key, "FullScreen", false};
    // The same value by another spelling of the key and of the name.
    const Setting<int32_t> sameWidth{RootKey::CurrentUser,
                                     "Software\\\\QUORVEL\\EBook\\" + kTitle + "\\",
                                     "contentwidth", -1};
    ASSERT_TRUE(width.Set(300));
    ASSERT_TRUE(full.Set(true));
    EXPECT_EQ(width.Get(), 300);
    EXPECT_TRUE(full.Get());
    ASSERT_TRUE(sameWidth.Set(310));
    EXPECT_EQ(width.Get(), 310);
    EXPECT_TRUE(full.Get());
    ASSERT_TRUE(full.Remove());
    EXPECT_FALSE(full.Get());
    EXPECT_FALSE(full.Remove());
    EXPECT_EQ(width.Get(), 310);
    // Another hive is another store.
    EXPECT_EQ((Setting<int32_t>{RootKey::LocalMachine, key, "ContentWidth", 9}.Get()), 9);
}
