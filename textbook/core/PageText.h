#pragma once
// Small helpers shared by the page writers (internal to textbook/core).

#include <string>
#include <string_view>

namespace pagetext {

// A literal of this source (UTF-8) in code page 1251.
std::string Cp(std::string_view utf8);

// Lines joined with CR LF.
class Lines {
public:
    Lines& operator<<(std::string_view line) {
        text_ += line;
        text_ += "\r\n";
        return *this;
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// "0.00", or "" for a value that is not a finite number.
std::string Fixed2(double v);
// The short date, or "" for a day count no calendar holds.
std::string ShortDate(double dayCount);

}  // namespace pagetext
