#include "testing/core/SignIn.h"

#include "common/ByteCursor.h"
#include "common/Log.h"
#include "common/NameScrambler.h"

#include <algorithm>

namespace {

// The bytes of s from its position to its end.
std::string RestOf(TStream& s) {
    std::string bytes(static_cast<size_t>(s.Remaining()), '\0');
    bytes.resize(s.Read(bytes.data(), bytes.size()));
    return bytes;
}

// The typed reads of TStream pad a short read with zeros; these files are read
// with the byte cursor instead, so a cut record is seen as damage and ends the
// reading with what came before it.
void ReadLayoutFields(ByteCursor& in, LayoutReadResult& r) {
    RegistrationLayout& l = r.Layout;
    auto str = [&](std::string& f, const char* name) {
        f = in.Str(name);
        ++r.FieldsRead;
    };
    auto byte = [&](uint8_t& f, const char* name) {
        f = in.Byte(name);
        ++r.FieldsRead;
    };
    str(l.List1Caption, "List1Caption");
    str(l.List2Caption, "List2Caption");
    str(l.CodeCaption, "CodeCaption");
    byte(l.List1Shown, "List1Shown");
    byte(l.List2Shown, "List2Shown");
    byte(l.CodeShown, "CodeShown");
    byte(l.NameReadOnly, "NameReadOnly");
    byte(l.List1ReadOnly, "List1ReadOnly");
    byte(l.List2ReadOnly, "List2ReadOnly");
    str(l.List3Caption, "List3Caption");
    byte(l.List3Shown, "List3Shown");
    byte(l.List3ReadOnly, "List3ReadOnly");
    byte(l.LevelShown, "LevelShown");
    const int32_t count = in.Int("LevelCount");
    ++r.FieldsRead;
    // Each level takes at least its 4 length bytes, so a count beyond the data
    // ends at the data's end instead of reserving room for it.
    for (int32_t i = 0; i < count; ++i)
        l.Levels.push_back(in.Str("Levels"));
    ++r.FieldsRead;
    r.Complete = true;
}

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

char UpperLatin(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

LayoutReadResult ReadRegistrationLayout(TStream& s) {
    LayoutReadResult r;
    const int64_t start = s.Position();
    const std::string bytes = RestOf(s);
    ByteCursor in(bytes);
    try {
        ReadLayoutFields(in, r);
    } catch (const ByteFormatError& e) {
        // A layout may end after any field; what was read stands.
        LogInfo("ReadRegistrationLayout", std::string("layout ends early: ") + e.what());
    }
    s.Seek(start + static_cast<int64_t>(in.Pos()));
    return r;
}

std::optional<LayoutReadResult> ReadRegistrationLayoutFile(const std::string& fileName) {
    try {
        TFileStream f(fileName, FileMode::Read);
        return ReadRegistrationLayout(f);
    } catch (const StreamError& e) {
        LogInfo("ReadRegistrationLayoutFile", std::string("no layout: ") + e.what());
        return std::nullopt;
    }
}

void WriteRegistrationLayout(TStream& s, const RegistrationLayout& l) {
    s.WriteString(l.List1Caption);
    s.WriteString(l.List2Caption);
    s.WriteString(l.CodeCaption);
    s.WriteByte(l.List1Shown);
    s.WriteByte(l.List2Shown);
    s.WriteByte(l.CodeShown);
    s.WriteByte(l.NameReadOnly);
    s.WriteByte(l.List1ReadOnly);
    s.WriteByte(l.List2ReadOnly);
    s.WriteString(l.List3Caption);
    s.WriteByte(l.List3Shown);
    s.WriteByte(l.List3ReadOnly);
    s.WriteByte(l.LevelShown);
    s.WriteInt(static_cast<int32_t>(l.Levels.size()));
    for (const auto& level : l.Levels)
        s.WriteString(level);
}

std::string RegistrationLayoutBytes(const RegistrationLayout& layout) {
    TMemoryStream m;
    WriteRegistrationLayout(m, layout);
    return m.Data();
}

void WriteRegistrationLayoutFile(const std::string& fileName, const RegistrationLayout& layout) {
    WriteWholeFile(fileName, RegistrationLayoutBytes(layout));
}

std::vector<SprTiIndex> ReadReferenceList(TStream& s) {
    std::vector<SprTiIndex> out;
    const int64_t size = s.Size();
    if (size <= 4)
        return out;
    s.Seek(0);
    const std::string bytes = RestOf(s);
    ByteCursor in(bytes);
    try {
        while (!in.AtEnd()) {
            SprTiIndex e;
            e.Id = in.Int("Id");
            e.Text = in.Str("Text");
            out.push_back(std::move(e));
        }
    } catch (const ByteFormatError& e) {
        LogWarning("ReadReferenceList", std::string("reference list read up to a cut entry: ") + e.what());
    }
    s.Seek(static_cast<int64_t>(in.Pos()));
    return out;
}

std::vector<SprTiIndex> ReadReferenceListFile(const std::string& fileName) {
    try {
        TFileStream f(fileName, FileMode::Read);
        return ReadReferenceList(f);
    } catch (const StreamError& e) {
        LogInfo("ReadReferenceListFile", std::string("no reference list: ") + e.what());
        return {};
    }
}

void WriteReferenceList(TStream& s, const std::vector<SprTiIndex>& entries) {
    for (const auto& e : entries) {
        s.WriteInt(e.Id);
        s.WriteString(e.Text);
    }
}

void WriteExamineeRecord(TStream& s, const ExamineeRecord& r) {
    const auto n = static_cast<int32_t>(r.ScrambledName.size());
    const auto m = static_cast<int32_t>(r.ScrambledCode.size());
    s.WriteInt(4 + n + 16 + m);
    s.WriteInt(n);
    s.WriteBytes(r.ScrambledName);
    s.WriteInt(r.Id1);
    s.WriteInt(r.Id2);
    s.WriteInt(r.Id3);
    s.WriteInt(m);
    s.WriteBytes(r.ScrambledCode);
}

void WriteExaminee(TStream& s, const TiIndex& e) {
    ExamineeRecord r;
    r.ScrambledName = ScrambleName(e.Name);
    r.Id1 = e.Id1;
    r.Id2 = e.Id2;
    r.Id3 = e.Id3;
    if (!e.Code.empty())
        r.ScrambledCode = ScrambleName(e.Code);
    WriteExamineeRecord(s, r);
}

std::vector<TiIndex> ReadExaminees(TStream& s, const std::function<void()>& beforeRecord) {
    std::vector<TiIndex> out;
    const int64_t size = s.Size();
    if (size <= 4)
        return out;
    s.Seek(0);
    const std::string bytes = RestOf(s);
    ByteCursor in(bytes);
    try {
        while (!in.AtEnd()) {
            if (beforeRecord)
                beforeRecord();
            TiIndex e;
            in.Int("RecordLength");
            // A negative name length cannot come from a writer; the rest of the
            // data is not trusted after it.
            const std::string_view name = in.BlobView("ScrambledName");
            e.Id1 = in.Int("Id1");
            e.Id2 = in.Int("Id2");
            e.Id3 = in.Int("Id3");
            const int32_t codeLength = in.Int("CodeLength");
            // Zero name bytes stand for an empty name, not a cut one.
            if (!name.empty())
                e.Name = UnscrambleName(name);
            if (codeLength > 0)
                e.Code = UnscrambleName(in.View(static_cast<size_t>(codeLength), "ScrambledCode"));
            out.push_back(std::move(e));
        }
    } catch (const ByteFormatError& e) {
        LogWarning("ReadExaminees", std::string("examinee records read up to a cut record: ") + e.what());
    }
    s.Seek(static_cast<int64_t>(in.Pos()));
    return out;
}

std::vector<TiIndex> ReadExamineesFile(const std::string& fileName,
                                       const std::function<void()>& beforeRecord) {
    try {
        TFileStream f(fileName, FileMode::Read);
        return ReadExaminees(f, beforeRecord);
    } catch (const StreamError& e) {
        LogInfo("ReadExamineesFile", std::string("no examinee records: ") + e.what());
        return {};
    }
}

SignInView MakeSignInView(const LayoutReadResult* layout) {
    SignInView v;
    if (layout) {
        const RegistrationLayout& l = layout->Layout;
        if (layout->HasList1Caption())
            v.List1Label = l.List1Caption + ":";
        if (layout->HasList2Caption())
            v.List2Label = l.List2Caption + ":";
        if (layout->HasCodeCaption())
            v.CodeLabel = l.CodeCaption + ":";
        if (layout->HasList3Caption())
            v.List3Label = l.List3Caption + ":";
        v.Levels = l.Levels;
        // Damage resets every flag to the defaults; captions and levels read stay.
        if (layout->Complete) {
            v.List1Shown = LayoutFlag(l.List1Shown);
            v.List2Shown = LayoutFlag(l.List2Shown);
            v.CodeShown = LayoutFlag(l.CodeShown);
            v.NameReadOnly = LayoutFlag(l.NameReadOnly);
            v.List1ReadOnly = LayoutFlag(l.List1ReadOnly);
            v.List2ReadOnly = LayoutFlag(l.List2ReadOnly);
            v.List3Shown = LayoutFlag(l.List3Shown);
            v.List3ReadOnly = LayoutFlag(l.List3ReadOnly);
            v.LevelShown = LayoutFlag(l.LevelShown);
        }
    }
    int hidden = 0;
    for (bool shown : {v.List1Shown, v.List2Shown, v.List3Shown, v.CodeShown, v.LevelShown})
        if (!shown)
            ++hidden;
    v.WindowHeight = kSignInWindowHeight - hidden * kSignInRowHeight;
    v.Panel1Height = kSignInPanel1Height - hidden * kSignInRowHeight;
    if (v.List1Shown)
        v.FirstFocus = SignInRow::List1;
    else if (v.List2Shown)
        v.FirstFocus = SignInRow::List2;
    else if (v.List3Shown)
        v.FirstFocus = SignInRow::List3;
    else
        v.FirstFocus = SignInRow::Name;
    return v;
}

bool ExamineeListed(const TiIndex& e, int32_t selectedId1, int32_t selectedId2) {
    const bool has1 = selectedId1 >= 0;
    const bool has2 = selectedId2 >= 0;
    if (has1 && has2)
        return e.Id1 == selectedId1 && e.Id2 == selectedId2;
    if (has1)
        return e.Id1 == selectedId1;
    if (has2)
        return e.Id2 == selectedId2;
    // Neither picked (-1), or ids below -1 that nothing writes: list everyone.
    return true;
}

std::vector<const TiIndex*> NameChooserEntries(const std::vector<TiIndex>& examinees,
                                               int32_t selectedId1, int32_t selectedId2) {
    std::vector<const TiIndex*> out;
    for (const auto& e : examinees)
        if (ExamineeListed(e, selectedId1, selectedId2))
            out.push_back(&e);
    return out;
}

std::string TrimSignIn(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsTrimmed(s[b]))
        ++b;
    while (e > b && IsTrimmed(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

SignInCheck CheckSignIn(const SignInEntries& in) {
    SignInCheck r;
    r.Entries = in;
    SignInEntries& e = r.Entries;
    if (in.CodeEnabled && in.Code != in.AccessCode) {
        r.Outcome = SignInOutcome::AccessDenied;
        r.Focus = SignInRow::Code;
        return r;
    }
    e.Name = TrimSignIn(e.Name);
    if (e.List1Enabled)
        e.List1 = TrimSignIn(e.List1);
    if (e.List2Enabled)
        e.List2 = TrimSignIn(e.List2);
    if (e.List3Enabled)
        e.List3 = TrimSignIn(e.List3);
    const bool list1Missing = e.List1Enabled && e.List1.empty();
    const bool list2Missing = e.List2Enabled && e.List2.empty();
    const bool list3Missing = e.List3Enabled && e.List3.empty();
    const bool complete = !e.Name.empty() && !list1Missing && !list2Missing && !list3Missing &&
                          (!e.LevelShown || e.LevelIndex != -1);
    if (complete) {
        e.List1 = TrimSignIn(e.List1);
        e.List2 = TrimSignIn(e.List2);
        e.Code = TrimSignIn(e.Code);
        e.List3 = TrimSignIn(e.List3);
        r.Outcome = SignInOutcome::Ok;
        return r;
    }
    r.Outcome = SignInOutcome::Incomplete;
    if (list1Missing)
        r.Focus = SignInRow::List1;
    else if (list2Missing)
        r.Focus = SignInRow::List2;
    else if (list3Missing)
        r.Focus = SignInRow::List3;
    else if (e.Name.empty())
        r.Focus = SignInRow::Name;
    return r;
}

int CompareText(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(UpperLatin(a[i]));
        const auto cb = static_cast<unsigned char>(UpperLatin(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

void SortChooserRows(std::vector<ChooserRow>& rows, int sortColumn) {
    std::stable_sort(rows.begin(), rows.end(), [sortColumn](const ChooserRow& x, const ChooserRow& y) {
        return sortColumn == 0 ? CompareText(x.Number, y.Number) < 0
                               : CompareText(x.Text, y.Text) < 0;
    });
}

void NumberChooserRows(std::vector<ChooserRow>& rows) {
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].Number = std::to_string(i + 1);
}
