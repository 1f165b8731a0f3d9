#pragma once
// Small helpers the test areas share: code page 1251 texts from the UTF-8
// sources, and environment settings that hold for one scope.

#include "common/Cp1251.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// Source texts are UTF-8; test streams, books and the registry hold code
// page 1251.
inline std::string Cp(std::string_view utf8) { return Utf8ToCp1251(utf8); }

// Sets an environment variable until the end of the scope, then puts back the
// value it had before (or removes it when it had none).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};
