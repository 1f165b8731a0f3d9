#pragma once
// Sign-in data of the testing module: the sign-in layout, the reference lists,
// the known examinees, and the rules of the sign-in window that need no widget.
// Texts are code-page-1251 bytes.

#include "common/comtypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One layout record ("spr.cf2", "rcfg.cf2", resource "BOOKCFG"), field for
// field. Flag bytes are kept as stored: only the value 1 counts as set.
struct RegistrationLayout {
    std::string List1Caption;
    std::string List2Caption;
    std::string CodeCaption;
    uint8_t List1Shown = 0;
    uint8_t List2Shown = 0;
    uint8_t CodeShown = 0;
    uint8_t NameReadOnly = 0;
    uint8_t List1ReadOnly = 0;
    uint8_t List2ReadOnly = 0;
    std::string List3Caption;
    uint8_t List3Shown = 0;
    uint8_t List3ReadOnly = 0;
    uint8_t LevelShown = 0;
    std::vector<std::string> Levels;  // stored as LevelCount and the strings

    bool operator==(const RegistrationLayout&) const = default;
};

inline bool LayoutFlag(uint8_t b) { return b == 1; }

// What a read of a layout got. A layout may end after any field; whatever was
// read before the end (or the damage) is kept, and Complete says whether the
// record was whole.
struct LayoutReadResult {
    RegistrationLayout Layout;
    int FieldsRead = 0;  // 0..15, of the fields in stored order
    bool Complete = false;
    bool HasList1Caption() const { return FieldsRead >= 1; }
    bool HasList2Caption() const { return FieldsRead >= 2; }
    bool HasCodeCaption() const { return FieldsRead >= 3; }
    bool HasList3Caption() const { return FieldsRead >= 10; }
};

// Reads one layout from the stream's current position. Never throws for short
// or damaged data; allocates no more than the bytes that remain.
LayoutReadResult ReadRegistrationLayout(TStream& s);
// Reads a layout file; std::nullopt when it cannot be opened.
std::optional<LayoutReadResult> ReadRegistrationLayoutFile(const std::string& fileName);
void WriteRegistrationLayout(TStream& s, const RegistrationLayout& layout);
std::string RegistrationLayoutBytes(const RegistrationLayout& layout);
// Writes the file whole or not at all; throws StreamError on failure.
void WriteRegistrationLayoutFile(const std::string& fileName, const RegistrationLayout& layout);

// One entry of a reference list ("spr1.dat", "spr2.dat", "spr4.dat").
struct SprTiIndex {
    int32_t Id = 0;
    std::string Text;
    bool operator==(const SprTiIndex&) const = default;
};

// Entries from the stream's start to its end. A source of 4 bytes or less is
// ignored; damage ends the list with the entries read before it.
std::vector<SprTiIndex> ReadReferenceList(TStream& s);
// A missing or unreadable file gives an empty list.
std::vector<SprTiIndex> ReadReferenceListFile(const std::string& fileName);
void WriteReferenceList(TStream& s, const std::vector<SprTiIndex>& entries);

// One stored examinee ("users21.dat", resource "BOOKUSER"); name and code in
// the scrambled-text form.
struct ExamineeRecord {
    std::string ScrambledName;
    int32_t Id1 = 0;
    int32_t Id2 = 0;
    int32_t Id3 = 0;
    std::string ScrambledCode;  // empty = no access code
};

// A known examinee, unscrambled.
struct TiIndex {
    std::string Name;
    std::string Code;
    int32_t Id1 = 0;
    int32_t Id2 = 0;
    int32_t Id3 = 0;
    bool operator==(const TiIndex&) const = default;
};

// Writes one record with its length prefix.
void WriteExamineeRecord(TStream& s, const ExamineeRecord& r);
// Scrambles name and code and writes the record.
void WriteExaminee(TStream& s, const TiIndex& e);

// Known examinees from the stream's start to its end, on the terms of
// ReadReferenceList. beforeRecord runs before each record (the window lets
// pending events through there).
std::vector<TiIndex> ReadExaminees(TStream& s, const std::function<void()>& beforeRecord = {});
std::vector<TiIndex> ReadExamineesFile(const std::string& fileName,
                                       const std::function<void()>& beforeRecord = {});

// ---- Rules of the sign-in window ------------------------------------------

// Rows of the window, top to bottom.
enum class SignInRow { List1, List2, List3, Name, Code, Level };

// The window as a layout sets it up.
struct SignInView {
    // Label texts ("caption:") for the captions the layout held; unset keeps
    // the design caption.
    std::optional<std::string> List1Label, List2Label, CodeLabel, List3Label;
    bool List1Shown = true;
    bool List2Shown = true;
    bool List3Shown = false;
    bool CodeShown = false;
    bool LevelShown = false;
    bool NameReadOnly = false;
    bool List1ReadOnly = false;
    bool List2ReadOnly = false;
    bool List3ReadOnly = false;
    std::vector<std::string> Levels;
    int WindowHeight = 376;  // outer height, frame included
    int Panel1Height = 305;
    SignInRow FirstFocus = SignInRow::List1;
};

constexpr int kSignInWindowHeight = 376;
constexpr int kSignInPanel1Height = 305;
constexpr int kSignInRowHeight = 48;

// nullptr: no layout file, the defaults (lists 1 and 2 shown).
SignInView MakeSignInView(const LayoutReadResult* layout);

// Which examinees the name chooser lists for the picked list ids (-1 = none).
bool ExamineeListed(const TiIndex& e, int32_t selectedId1, int32_t selectedId2);
std::vector<const TiIndex*> NameChooserEntries(const std::vector<TiIndex>& examinees,
                                               int32_t selectedId1, int32_t selectedId2);

// Leading and trailing blanks and control characters removed.
std::string TrimSignIn(const std::string& s);

// The entries of the window at OK.
struct SignInEntries {
    std::string Name;
    std::string List1, List2, List3;
    bool List1Enabled = false, List2Enabled = false, List3Enabled = false;
    bool CodeEnabled = false;
    std::string Code;
    std::string AccessCode;  // code of the examinee last picked
    bool LevelShown = false;
    int LevelIndex = -1;
};

enum class SignInOutcome { Ok, AccessDenied, Incomplete };

struct SignInCheck {
    SignInOutcome Outcome = SignInOutcome::Ok;
    // Where the focus goes; unset leaves it.
    std::optional<SignInRow> Focus;
    // The entries trimmed as the window shows them after the check.
    SignInEntries Entries;
};

SignInCheck CheckSignIn(const SignInEntries& entries);

// The class library's CompareText: case-insensitive for A-Z only, otherwise by
// byte value. <0, 0, >0.
int CompareText(const std::string& a, const std::string& b);

// One row of the chooser: its number (column 0) and text (column 1); Ref
// identifies what the row stands for.
struct ChooserRow {
    std::string Number;
    std::string Text;
    int Ref = 0;
};

void SortChooserRows(std::vector<ChooserRow>& rows, int sortColumn);
// Numbers the rows "1", "2", ... in their present order.
void NumberChooserRows(std::vector<ChooserRow>& rows);
