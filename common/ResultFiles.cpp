#include "common/ResultFiles.h"

#include "common/CRCUnit.h"
#include "common/Log.h"

#include <type_traits>
#include <variant>

namespace {

// Which records a head field belongs to.
enum HeadForm : unsigned {
    kPersonal = 1,
    kLocal = 2,
    kRemote = 4,
    kBook = 8,
    kFull = kLocal | kRemote,
    kAllForms = kPersonal | kFull | kBook,
};

unsigned FormBit(RecordForm form) { return form == RecordForm::Local ? kLocal : kRemote; }

using HeadMember = std::variant<int32_t ResultHead::*, uint16_t ResultHead::*, uint8_t ResultHead::*,
                                double ResultHead::*, std::string ResultHead::*>;

struct HeadField {
    const char* name;
    HeadMember member;
    unsigned forms;
};

// The head of every result record, in stream order (see ResultHead).
const HeadField kHeadFields[] = {
    {"ExtendedProtocolAllowed", &ResultHead::ExtendedProtocolAllowed, kPersonal},
    {"Reserved", &ResultHead::Reserved, kPersonal | kFull},
    {"ExamineeName", &ResultHead::ExamineeName, kAllForms},
    {"TestTitle", &ResultHead::TestTitle, kAllForms},
    {"Directory1", &ResultHead::Directory1, kPersonal | kFull},
    {"Directory2", &ResultHead::Directory2, kPersonal | kFull},
    {"Directory3", &ResultHead::Directory3, kPersonal | kFull},
    {"LevelIndex", &ResultHead::LevelIndex, kFull},
    {"LevelText", &ResultHead::LevelText, kPersonal | kRemote},
    {"Date", &ResultHead::Date, kAllForms},
    {"Time", &ResultHead::Time, kAllForms},
    {"Scored", &ResultHead::Scored, kAllForms},
    {"Possible", &ResultHead::Possible, kAllForms},
    {"MinutesUsed", &ResultHead::MinutesUsed, kAllForms},
    {"QuestionCount", &ResultHead::QuestionCount, kAllForms},
    {"AnsweredCount", &ResultHead::AnsweredCount, kAllForms},
    {"Reserved1", &ResultHead::Reserved1, kPersonal | kFull},
    {"Reserved2", &ResultHead::Reserved2, kPersonal | kFull},
    {"FullMarksCount", &ResultHead::FullMarksCount, kFull | kBook},
};

bool KeepsQuestionCount(unsigned form) { return form == kBook; }

// Reads the head of one form; returns QuestionCount as read (kept in the head only
// by the book record, whose count does not count entries that follow).
int32_t ReadHead(ByteCursor& r, ResultHead& h, unsigned form) {
    int32_t questionCount = 0;
    for (const HeadField& f : kHeadFields) {
        if (!(f.forms & form))
            continue;
        if (f.member == HeadMember(&ResultHead::QuestionCount)) {
            questionCount = r.Int(f.name);
            if (KeepsQuestionCount(form))
                h.QuestionCount = questionCount;
            continue;
        }
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(h.*member)>;
                if constexpr (std::is_same_v<T, int32_t>)
                    h.*member = r.Int(f.name);
                else if constexpr (std::is_same_v<T, uint16_t>)
                    h.*member = r.Word(f.name);
                else if constexpr (std::is_same_v<T, uint8_t>)
                    h.*member = r.Byte(f.name);
                else if constexpr (std::is_same_v<T, double>)
                    h.*member = r.Double(f.name);
                else
                    h.*member = r.Str(f.name);
            },
            f.member);
    }
    return questionCount;
}

void WriteHead(ByteWriter& w, const ResultHead& h, unsigned form, size_t entryCount) {
    for (const HeadField& f : kHeadFields) {
        if (!(f.forms & form))
            continue;
        if (f.member == HeadMember(&ResultHead::QuestionCount)) {
            w.Int(KeepsQuestionCount(form) ? h.QuestionCount : w.Length(entryCount, f.name));
            continue;
        }
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(h.*member)>;
                if constexpr (std::is_same_v<T, int32_t>)
                    w.Int(h.*member);
                else if constexpr (std::is_same_v<T, uint16_t>)
                    w.Word(h.*member);
                else if constexpr (std::is_same_v<T, uint8_t>)
                    w.Byte(h.*member);
                else if constexpr (std::is_same_v<T, double>)
                    w.Double(h.*member);
                else
                    w.Str(h.*member, f.name);
            },
            f.member);
    }
}

// Smallest byte sizes of the repeated items, for the count checks.
constexpr size_t kMinSectionComment = 8;
constexpr size_t kMinResultFileEntry = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 4;
constexpr size_t kMinLocalEntry = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 4;
constexpr size_t kMinRemoteEntry = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 4 + 4;

void WriteTrailer(ByteWriter& w, const ResultTrailer& t) {
    w.Byte(t.ShowGrades);
    w.Byte(t.ShowTestResult);
    w.Byte(t.ShowSectionResults);
    w.Blob(t.TestComment, "TestComment");
    if (t.SectionComments.empty()) {
        w.Int(0);
        return;
    }
    const size_t sizeAt = w.Size();
    w.Int(0);
    w.Int(w.Length(t.SectionComments.size(), "SectionCommentCount"));
    for (const SectionComment& c : t.SectionComments) {
        w.Str(c.Name, "section name");
        w.Blob(c.Text, "section comment");
    }
    w.IntAt(sizeAt, w.Length(w.Size() - sizeAt - 4, "SectionCommentsSize"));
}

void ReadSectionComments(ByteCursor& r, size_t n, ResultTrailer& t) {
    t.SectionComments.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        SectionComment c;
        c.Name = r.Str("section name");
        c.Text = r.Blob("section comment");
        t.SectionComments.push_back(std::move(c));
    }
}

// How the section-comment block's size is taken.
enum class SizeField {
    Exact,     // the block holds exactly its count and comments
    GateOnly,  // above 0: a count and comments follow, read by the count
};

ResultTrailer ReadTrailer(ByteCursor& r, SizeField sizeField) {
    ResultTrailer t;
    t.ShowGrades = r.Byte("ShowGrades");
    t.ShowTestResult = r.Byte("ShowTestResult");
    t.ShowSectionResults = r.Byte("ShowSectionResults");
    t.TestComment = r.Blob("TestComment");
    const size_t sizeAt = r.Pos();
    const int32_t size = r.Int("SectionCommentsSize");
    if (sizeField == SizeField::GateOnly) {
        if (size > 0)
            ReadSectionComments(r, r.Count("SectionCommentCount", kMinSectionComment), t);
        return t;
    }
    if (size < 0) {
        ByteCursor at(r.Bytes(), sizeAt);
        at.Fail(ByteFormatError::Kind::NegativeLength, "SectionCommentsSize",
                "negative size " + std::to_string(size));
    }
    if (size == 0)
        return t;
    if (size < 4) {
        ByteCursor at(r.Bytes(), sizeAt);
        at.Fail(ByteFormatError::Kind::Invalid, "SectionCommentsSize",
                "size " + std::to_string(size) + " below its count field");
    }
    const size_t start = r.Pos();
    r.Skip(static_cast<size_t>(size), "section comments");
    // Offsets stay those of the whole input.
    ByteCursor block(r.Bytes().substr(0, r.Pos()), start);
    ReadSectionComments(block, block.FitCount(block.Int("SectionCommentCount"), "SectionCommentCount",
                                              kMinSectionComment),
                        t);
    if (!block.AtEnd())
        block.Fail(ByteFormatError::Kind::Invalid, "section comments",
                   std::to_string(block.Left()) + " bytes beyond their count");
    return t;
}

void WriteResultFileEntry(ByteWriter& w, const ResultFileEntry& e) {
    w.Int(e.SourceId);
    w.Int(e.Number);
    w.Double(e.Scored);
    w.Double(e.Possible);
    w.Blob(e.Body, "Body");
    w.Str(e.GroupName, "GroupName");
    w.Int(e.KindCode);
    w.Blob(e.Answer, "Answer");
    w.Int(e.SecondsSpent);
}

ResultFileEntry ReadResultFileEntry(ByteCursor& r) {
    ResultFileEntry e;
    e.SourceId = r.Int("SourceId");
    e.Number = r.Int("Number");
    e.Scored = r.Double("Scored");
    e.Possible = r.Double("Possible");
    e.Body = r.Blob("Body");
    e.GroupName = r.Str("GroupName");
    e.KindCode = r.Int("KindCode");
    e.Answer = r.Blob("Answer");
    e.SecondsSpent = r.Int("SecondsSpent");
    return e;
}

void WriteQuestionResultEntry(ByteWriter& w, const QuestionResultEntry& e, RecordForm form) {
    w.Int(e.SourceId);
    w.Int(e.Number);
    w.Double(e.Scored);
    w.Double(e.Possible);
    if (form == RecordForm::Local) {
        w.Int(e.TextIndex);
        w.Int(e.SectionIndex);
    } else {
        w.Int(w.Length(e.Body.size(), "body size"));
        w.UInt(e.BodyCrc);
        w.Bytes(e.Body);
        w.Str(e.GroupName, "GroupName");
    }
    w.Int(e.KindCode);
    w.Blob(e.Answer, "Answer");
    w.Int(e.SecondsSpent);
}

QuestionResultEntry ReadQuestionResultEntry(ByteCursor& r, RecordForm form) {
    QuestionResultEntry e;
    e.SourceId = r.Int("SourceId");
    e.Number = r.Int("Number");
    e.Scored = r.Double("Scored");
    e.Possible = r.Double("Possible");
    if (form == RecordForm::Local) {
        e.TextIndex = r.Int("TextIndex");
        e.SectionIndex = r.Int("SectionIndex");
    } else {
        // The body's size and bytes stand apart, with the CRC between them.
        const size_t sizeAt = r.Pos();
        const int32_t size = r.Int("body size");
        if (size < 0) {
            ByteCursor at(r.Bytes(), sizeAt);
            at.Fail(ByteFormatError::Kind::NegativeLength, "body size",
                    "negative length " + std::to_string(size));
        }
        e.BodyCrc = r.UInt("BodyCrc");
        e.Body = std::string(r.View(static_cast<size_t>(size), "body"));
        e.GroupName = r.Str("GroupName");
    }
    e.KindCode = r.Int("KindCode");
    e.Answer = r.Blob("Answer");
    e.SecondsSpent = r.Int("SecondsSpent");
    return e;
}

void WriteFullRecord(ByteWriter& w, const FullResultRecord& rec, RecordForm form) {
    WriteHead(w, rec, FormBit(form), rec.Entries.size());
    const size_t sizeAt = w.Size();
    w.Int(0);
    for (const QuestionResultEntry& e : rec.Entries)
        WriteQuestionResultEntry(w, e, form);
    w.IntAt(sizeAt, w.Length(w.Size() - sizeAt - 4, "EntriesSize"));
    WriteTrailer(w, rec.Trailer);
}

FullResultRecord ReadFullRecord(ByteCursor& r, RecordForm form) {
    FullResultRecord rec;
    const int32_t count = ReadHead(r, rec, FormBit(form));
    const size_t sizeAt = r.Pos();
    const int32_t entriesSize = r.Int("EntriesSize");
    if (entriesSize < 0) {
        ByteCursor at(r.Bytes(), sizeAt);
        at.Fail(ByteFormatError::Kind::NegativeLength, "EntriesSize",
                "negative size " + std::to_string(entriesSize));
    }
    const size_t start = r.Pos();
    r.Skip(static_cast<size_t>(entriesSize), "entries");
    ByteCursor entries(r.Bytes().substr(0, r.Pos()), start);
    const size_t n = entries.FitCount(count, "QuestionCount",
                                      form == RecordForm::Local ? kMinLocalEntry : kMinRemoteEntry);
    rec.Entries.reserve(n);
    for (size_t i = 0; i < n; ++i)
        rec.Entries.push_back(ReadQuestionResultEntry(entries, form));
    if (!entries.AtEnd())
        entries.Fail(ByteFormatError::Kind::Invalid, "entries",
                     std::to_string(entries.Left()) + " bytes beyond their count");
    rec.Trailer = ReadTrailer(r, SizeField::Exact);
    return rec;
}

void WriteBookRecord(ByteWriter& w, const BookResultRecord& b) {
    WriteHead(w, b, kBook, 0);
    w.Byte(b.ShowGrades);
    w.Byte(b.ShowTestResult);
    w.Str(b.GradeText, "GradeText");
}

BookResultRecord ReadBookRecord(ByteCursor& r) {
    BookResultRecord b;
    ReadHead(r, b, kBook);
    b.ShowGrades = r.Byte("ShowGrades");
    b.ShowTestResult = r.Byte("ShowTestResult");
    b.GradeText = r.Str("GradeText");
    return b;
}

void ExpectEnd(ByteCursor& r, const char* what) {
    if (!r.AtEnd())
        r.Fail(ByteFormatError::Kind::Invalid, what, std::to_string(r.Left()) + " bytes after its end");
}

// The bytes of one value written with ByteWriter.
template <class F>
std::string Written(F&& write) {
    std::string out;
    ByteWriter w(out);
    write(w);
    return out;
}

}  // namespace

void ResultTrailer::Write(TStream& out) const {
    out.WriteBytes(Written([&](ByteWriter& w) { WriteTrailer(w, *this); }));
}

void ResultFileEntry::Write(TStream& out) const {
    out.WriteBytes(Written([&](ByteWriter& w) { WriteResultFileEntry(w, *this); }));
}

void PersonalResultFile::Write(TStream& out) const { out.WriteBytes(ToBytes()); }

std::string PersonalResultFile::ToBytes() const {
    return Written([&](ByteWriter& w) {
        WriteHead(w, *this, kPersonal, Entries.size());
        for (const ResultFileEntry& e : Entries)
            WriteResultFileEntry(w, e);
        WriteTrailer(w, Trailer);
    });
}

PersonalResultFile ReadPersonalResultFile(std::string_view bytes) {
    ByteCursor r(bytes);
    PersonalResultFile f;
    const int32_t count = ReadHead(r, f, kPersonal);
    const size_t n = r.FitCount(count, "QuestionCount", kMinResultFileEntry);
    f.Entries.reserve(n);
    for (size_t i = 0; i < n; ++i)
        f.Entries.push_back(ReadResultFileEntry(r));
    f.Trailer = ReadTrailer(r, SizeField::GateOnly);
    return f;
}

void QuestionResultEntry::Write(TStream& out, RecordForm form) const {
    out.WriteBytes(Written([&](ByteWriter& w) { WriteQuestionResultEntry(w, *this, form); }));
}

void FullResultRecord::Write(TStream& out, RecordForm form) const { out.WriteBytes(ToBytes(form)); }

std::string FullResultRecord::ToBytes(RecordForm form) const {
    return Written([&](ByteWriter& w) { WriteFullRecord(w, *this, form); });
}

FullResultRecord ReadFullResultRecord(std::string_view bytes, RecordForm form) {
    ByteCursor r(bytes);
    FullResultRecord rec = ReadFullRecord(r, form);
    ExpectEnd(r, "result record");
    return rec;
}

void BookResultRecord::Write(TStream& out) const { out.WriteBytes(ToBytes()); }

std::string BookResultRecord::ToBytes() const {
    return Written([&](ByteWriter& w) { WriteBookRecord(w, *this); });
}

BookResultRecord ReadBookResultRecord(std::string_view bytes) {
    ByteCursor r(bytes);
    BookResultRecord b = ReadBookRecord(r);
    ExpectEnd(r, "book result record");
    return b;
}

void AppendBookResult(std::string& buffer, const BookResultRecord& record) {
    const std::string bytes = record.ToBytes();
    ByteWriter w(buffer);
    w.Int(w.Length(bytes.size(), "book result record"));
    w.Bytes(bytes);
}

ResultBufferWalk WalkResultBuffer(std::string_view buffer, int32_t count) {
    ResultBufferWalk walk;
    ByteCursor r(buffer);
    for (int32_t i = 0; i < count; ++i) {
        const size_t start = r.Pos();
        try {
            r.Skip(4, "record length");
            BookResultRecord rec = ReadBookRecord(r);
            walk.Entries.push_back({std::move(rec), start, r.Pos() - start});
        } catch (const ResultFormatError& e) {
            LogWarning("WalkResultBuffer", std::string("result buffer walk stopped: ") + e.what());
            walk.Truncated = true;
            break;
        }
    }
    return walk;
}

std::optional<ResultBufferRewrite> RemoveBookResult(std::string_view buffer, int32_t count,
                                                    int32_t n) {
    const ResultBufferWalk walk = WalkResultBuffer(buffer, count);
    if (n < 1 || static_cast<size_t>(n) > walk.Entries.size())
        return std::nullopt;
    ResultBufferRewrite out;
    ByteWriter w(out.Buffer);
    for (size_t i = 0; i < walk.Entries.size(); ++i) {
        if (i + 1 == static_cast<size_t>(n))
            continue;
        const ResultBufferEntry& e = walk.Entries[i];
        w.Int(static_cast<int32_t>(e.Size - 4));
        w.Bytes(buffer.substr(e.Offset + 4, e.Size - 4));
        ++out.Count;
    }
    return out;
}

std::string QuestionTextRecordBytes(std::string_view body) {
    return Written([&](ByteWriter& w) {
        w.Int(w.Length(body.size() + 4, "question text"));
        w.UInt(Crc32(body));
        w.Bytes(body);
    });
}

BaseScan ScanQuestionsBase(std::string_view bytes, const QuestionTextVisitor& visit) {
    BaseScan scan;
    ByteCursor r(bytes);
    while (!r.AtEnd()) {
        if (r.Left() < 8) {
            scan.TornTail = true;
            break;
        }
        const int32_t size = r.Int("record size");
        if (size < 4 || static_cast<size_t>(size) > r.Left()) {
            scan.TornTail = true;
            break;
        }
        const uint32_t crc = r.UInt("CRC");
        const std::string_view body = r.View(static_cast<size_t>(size) - 4, "question text");
        ++scan.Count;
        if (visit)
            visit(scan.Count, crc, body);
        scan.ValidEnd = r.Pos();
    }
    return scan;
}

std::string SectionNameRecordBytes(std::string_view name) {
    return Written([&](ByteWriter& w) { w.Str(name, "section name"); });
}

BaseScan ScanGroupsBase(std::string_view bytes, const SectionNameVisitor& visit) {
    BaseScan scan;
    ByteCursor r(bytes);
    while (!r.AtEnd()) {
        if (r.Left() < 4) {
            scan.TornTail = true;
            break;
        }
        const int32_t n = r.Int("section name length");
        const size_t len = n > 0 ? static_cast<size_t>(n) : 0;
        if (len > r.Left()) {
            scan.TornTail = true;
            break;
        }
        const std::string_view name = r.View(len, "section name");
        ++scan.Count;
        if (visit)
            visit(scan.Count, name);
        scan.ValidEnd = r.Pos();
    }
    return scan;
}

std::string ResultBaseHeaderBytes() {
    return Written([](ByteWriter& w) { w.Int(kResultBaseHeader); });
}

std::string ResultBaseRecordBytes(const FullResultRecord& record) {
    return Written([&](ByteWriter& w) {
        const size_t sizeAt = w.Size();
        w.Int(0);
        WriteFullRecord(w, record, RecordForm::Local);
        w.IntAt(sizeAt, w.Length(w.Size() - sizeAt - 4, "result record"));
    });
}

namespace {

// A record is far longer than 8 bytes, so a first int32 of 8 can only be the header.
BaseScan WalkResultBase(std::string_view bytes, bool& hasHeader,
                        const std::function<void(std::string_view)>& visit) {
    BaseScan scan;
    ByteCursor r(bytes);
    hasHeader = false;
    if (bytes.size() >= 4 && le::I32(bytes.data()) == kResultBaseHeader) {
        hasHeader = true;
        r.Skip(4, "header");
        scan.ValidEnd = 4;
    }
    while (!r.AtEnd()) {
        if (r.Left() < 4) {
            scan.TornTail = true;
            break;
        }
        const int32_t size = r.Int("record size");
        if (size <= 0 || static_cast<size_t>(size) > r.Left()) {
            scan.TornTail = true;
            break;
        }
        const std::string_view rec = r.View(static_cast<size_t>(size), "result record");
        ++scan.Count;
        if (visit)
            visit(rec);
        scan.ValidEnd = r.Pos();
    }
    return scan;
}

}  // namespace

ResultBase ReadResultBase(std::string_view bytes) {
    ResultBase base;
    base.Scan = WalkResultBase(bytes, base.HasHeader, [&](std::string_view rec) {
        base.Records.push_back(ReadFullResultRecord(rec, RecordForm::Local));
    });
    return base;
}

BaseScan ScanResultBase(std::string_view bytes) {
    bool hasHeader = false;
    return WalkResultBase(bytes, hasHeader, {});
}

std::string UploadResultFile::ToBytes() const {
    return Written([&](ByteWriter& w) {
        w.Int(Marker);
        const size_t sizeAt = w.Size();
        w.Int(0);
        WriteFullRecord(w, Record, RecordForm::Remote);
        w.IntAt(sizeAt, w.Length(w.Size() - sizeAt - 4, "result record"));
        w.Str(GradeText, "GradeText");
    });
}

UploadResultFile ReadUploadResultFile(std::string_view bytes) {
    ByteCursor r(bytes);
    UploadResultFile f;
    f.Marker = r.Int("marker");
    const size_t sizeAt = r.Pos();
    const int32_t size = r.Int("record size");
    if (size < 0) {
        ByteCursor at(bytes, sizeAt);
        at.Fail(ByteFormatError::Kind::NegativeLength, "record size", "negative size " + std::to_string(size));
    }
    const size_t start = r.Pos();
    r.Skip(static_cast<size_t>(size), "result record");
    ByteCursor rec(bytes.substr(0, r.Pos()), start);
    f.Record = ReadFullRecord(rec, RecordForm::Remote);
    ExpectEnd(rec, "result record");
    f.GradeText = r.Str("GradeText");
    ExpectEnd(r, "upload body");
    return f;
}
