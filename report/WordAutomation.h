#pragma once
// The word processor as the report drives it: the few automation members the
// export uses, named as the word processor's object model names them. Colours
// are BGR integers (0 black, 0xFF0000 blue, 0x0000FF red); Bold is -1 (true) or
// 0; Underline 0 is none. Texts are code-page-1251 bytes; CR LF ends a paragraph.

#include <cstdint>
#include <string_view>

class TWordFont {
public:
    virtual ~TWordFont() = default;
    virtual void Size(int points) = 0;
    virtual void Bold(int value) = 0;
    virtual void Color(int32_t bgr) = 0;
    virtual void Underline(int value) = 0;
};

class TWordSelection {
public:
    virtual ~TWordSelection() = default;
    virtual TWordFont& Font() = 0;
    virtual void TypeText(std::string_view text) = 0;
};

class TWordDocuments {
public:
    virtual ~TWordDocuments() = default;
    virtual void Add() = 0;
};

class TWordApplication {
public:
    virtual ~TWordApplication() = default;
    virtual void Visible(bool on) = 0;
    virtual TWordDocuments& Documents() = 0;
    virtual TWordSelection& Selection() = 0;
};
