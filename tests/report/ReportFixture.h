#pragma once
// Result files for the report tests, made by the results writer, and small
// helpers to read back what the report wrote. Texts given to the helpers are
// UTF-8; the files hold code page 1251 as the system does.

#include "common/ResultFiles.h"
#include "common/Rtf.h"

#include <string>
#include <utility>
#include <vector>

// One question of a fixture: section, points, kind; the body text becomes a
// compressed rich-text body ("" gives an empty body blob).
struct Q {
    std::string section;
    double scored = 0;
    double possible = 1;
    int kind = 3;
    std::string body = "Текст вопроса";
    std::string answer = "ответ";
    int seconds = 0;
};

// Rich text of one paragraph per line (UTF-8 in, RTF out).
std::string RichText(const std::vector<std::string>& lines);
std::string Compressed(const std::string& bytes);

// A result with the given questions; Scored and Possible of the header are the
// sums of the questions.
PersonalResultFile MakeResult(const std::vector<Q>& questions);
void SaveResult(const std::string& path, const PersonalResultFile& file);

std::string U(const std::string& cp1251);  // 1251 -> UTF-8
std::string C(const std::string& utf8);    // UTF-8 -> 1251

// Plain text of rich-text bytes, UTF-8, paragraphs separated by "\n".
std::string PlainLines(const std::string& rtf);
std::vector<std::string> SplitLines(const std::string& text);
// The paragraphs of a document with their runs' formats flattened: one entry per
// paragraph with the format of its first run.
struct ReadParagraph {
    std::string text;
    RtfCharFormat format;
};
std::vector<ReadParagraph> Paragraphs(const RtfDocument& doc);
