/*
 * Writes JSON straight to the stream as calls arrive, keeping no tree in memory. Begin and End
 * calls open and close containers, Key names the next value, and each value call writes itself.
 * stack_ holds one flag per open container that stays true until its first member is written,
 * which tells Comma whether a separator is due. afterKey_ makes the value after a key skip the
 * comma. Callers must balance Begin and End and follow each Key with exactly one value.
 */
#pragma once
// A small streaming JSON writer for inspect: keys and strings arrive as UTF-8.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    JsonWriter& BeginObject() { Prefix(); out_ << '{'; stack_.push_back(true); return *this; }
    JsonWriter& EndObject() { stack_.pop_back(); out_ << '}'; return *this; }
    JsonWriter& BeginArray() { Prefix(); out_ << '['; stack_.push_back(true); return *this; }
    JsonWriter& EndArray() { stack_.pop_back(); out_ << ']'; return *this; }

    JsonWriter& Key(std::string_view k) {
        Comma();
        WriteString(k);
        out_ << ':';
        afterKey_ = true;
        return *this;
    }
    JsonWriter& String(std::string_view v) { Prefix(); WriteString(v); return *this; }
    JsonWriter& Int(int64_t v) { Prefix(); out_ << v; return *this; }
    JsonWriter& UInt(uint64_t v) { Prefix(); out_ << v; return *this; }
    JsonWriter& Bool(bool v) { Prefix(); out_ << (v ? "true" : "false"); return *this; }
    JsonWriter& Null() { Prefix(); out_ << "null"; return *this; }
    JsonWriter& Double(double v);

    // Convenience for key/value pairs.
    JsonWriter& Field(std::string_view k, std::string_view v) { return Key(k).String(v); }
    JsonWriter& Field(std::string_view k, const char* v) { return Key(k).String(v); }
    JsonWriter& Field(std::string_view k, bool v) { return Key(k).Bool(v); }
    JsonWriter& Field(std::string_view k, int v) { return Key(k).Int(v); }
    JsonWriter& Field(std::string_view k, int64_t v) { return Key(k).Int(v); }
    JsonWriter& Field(std::string_view k, uint32_t v) { return Key(k).UInt(v); }
    JsonWriter& Field(std::string_view k, double v) { return Key(k).Double(v); }

private:
    // With an empty stack nothing is written, so a top-level value has no comma. For example, in
    // [1,2] the first Int finds true, writes nothing and clears the flag, and the second finds
    // false and writes ','.
    void Comma() {
        if (!stack_.empty()) {
            if (!stack_.back())
                out_ << ',';
            stack_.back() = false;
        }
    }
    // A value right after a key takes no comma of its own, because Key already placed it.
    void Prefix() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        Comma();
    }
    void WriteString(std::string_view s);

    std::ostream& out_;
    std::vector<bool> stack_;
    bool afterKey_ = false;
};
