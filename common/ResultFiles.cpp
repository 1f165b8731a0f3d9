#include "common/ResultFiles.h"

#include "common/CRCUnit.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Reads the little-endian values of the formats from a byte block and refuses to
// step past its end; the offset in the message helps when a file from the field
// is looked at.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes, const char* what)
        : data_(bytes), what_(what) {}

    size_t Position() const { return pos_; }
    size_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ == data_.size(); }

    std::string_view Take(size_t n) {
        if (n > Remaining())
            Fail("runs past the end");
        const std::string_view v = data_.substr(pos_, n);
        pos_ += n;
        return v;
    }
    uint8_t Byte() { return static_cast<uint8_t>(Take(1)[0]); }
    uint16_t Word() {
        const auto b = Take(2);
        return static_cast<uint16_t>(static_cast<uint8_t>(b[0]) |
                                     static_cast<uint8_t>(b[1]) << 8);
    }
    uint32_t UInt() {
        const auto b = Take(4);
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
        return v;
    }
    int32_t Int() { return static_cast<int32_t>(UInt()); }
    double Double() {
        const auto b = Take(8);
        uint64_t u = 0;
        for (int i = 7; i >= 0; --i)
            u = (u << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
        double d;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    // str: a non-positive length is the empty string, as the typed streams read it.
    std::string Str() {
        const int32_t n = Int();
        if (n <= 0)
            return {};
        return std::string(Take(static_cast<size_t>(n)));
    }
    // blob: the same shape; every writer of these formats writes a length >= 0.
    std::string Blob() {
        const int32_t n = Int();
        if (n < 0)
            Fail("has a negative block length");
        return std::string(Take(static_cast<size_t>(n)));
    }
    // A count of items each at least minSize bytes long: larger than what could
    // follow means the bytes are not this format.
    size_t Count(int32_t n, size_t minSize) {
        if (n < 0)
            Fail("has a negative count");
        if (static_cast<size_t>(n) > Remaining() / minSize)
            Fail("has a count larger than its bytes");
        return static_cast<size_t>(n);
    }

    [[noreturn]] void Fail(const char* why) const {
        throw ResultFormatError(std::string(what_) + " " + why + " at offset " +
                                std::to_string(pos_));
    }

private:
    std::string_view data_;
    size_t pos_ = 0;
    const char* what_;
};

int32_t CheckedSize(size_t n, const char* what) {
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw ResultFormatError(std::string(what) + " is too large for its length field");
    return static_cast<int32_t>(n);
}

void WriteBlob(TStream& out, std::string_view bytes) {
    out.WriteInt(CheckedSize(bytes.size(), "a block"));
    out.WriteBytes(bytes);
}

void WriteStr(TStream& out, std::string_view s) {
    out.WriteInt(CheckedSize(s.size(), "a text"));
    out.WriteBytes(s);
}

// Smallest byte sizes of the repeated items, for the count checks.
constexpr size_t kMinSectionComment = 8;
constexpr size_t kMinResultFileEntry = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 4;
constexpr size_t kMinLocalEntry = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 4;
constexpr size_t kMinRemoteEntry = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 4 + 4;

ResultTrailer ReadTrailer(ByteReader& r) {
    ResultTrailer t;
    t.ShowGrades = r.Byte();
    t.ShowTestResult = r.Byte();
    t.ShowSectionResults = r.Byte();
    t.TestComment = r.Blob();
    const int32_t size = r.Int();
    if (size < 0)
        r.Fail("has a negative section comments size");
    if (size == 0)
        return t;
    if (size < 4)
        r.Fail("has a section comments size below its count field");
    ByteReader block(r.Take(static_cast<size_t>(size)), "section comments");
    const size_t n = block.Count(block.Int(), kMinSectionComment);
    t.SectionComments.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        SectionComment c;
        c.Name = block.Str();
        c.Text = block.Blob();
        t.SectionComments.push_back(std::move(c));
    }
    if (!block.AtEnd())
        block.Fail("hold bytes beyond their count");
    return t;
}

ResultFileEntry ReadResultFileEntry(ByteReader& r) {
    ResultFileEntry e;
    e.SourceId = r.Int();
    e.Number = r.Int();
    e.Scored = r.Double();
    e.Possible = r.Double();
    e.Body = r.Blob();
    e.GroupName = r.Str();
    e.KindCode = r.Int();
    e.Answer = r.Blob();
    e.SecondsSpent = r.Int();
    return e;
}

QuestionResultEntry ReadQuestionResultEntry(ByteReader& r, RecordForm form) {
    QuestionResultEntry e;
    e.SourceId = r.Int();
    e.Number = r.Int();
    e.Scored = r.Double();
    e.Possible = r.Double();
    if (form == RecordForm::Local) {
        e.TextIndex = r.Int();
        e.SectionIndex = r.Int();
    } else {
        const int32_t size = r.Int();
        if (size < 0)
            r.Fail("has a negative body size");
        e.BodyCrc = r.UInt();
        e.Body = std::string(r.Take(static_cast<size_t>(size)));
        e.GroupName = r.Str();
    }
    e.KindCode = r.Int();
    e.Answer = r.Blob();
    e.SecondsSpent = r.Int();
    return e;
}

FullResultRecord ReadFullRecord(ByteReader& r, RecordForm form) {
    FullResultRecord rec;
    rec.Reserved = r.Int();
    rec.ExamineeName = r.Str();
    rec.TestTitle = r.Str();
    rec.Directory1 = r.Str();
    rec.Directory2 = r.Str();
    rec.Directory3 = r.Str();
    rec.LevelIndex = r.Int();
    if (form == RecordForm::Remote)
        rec.LevelText = r.Str();
    rec.Date = r.Double();
    rec.Time = r.Double();
    rec.Scored = r.Double();
    rec.Possible = r.Double();
    rec.MinutesUsed = r.Int();
    const int32_t count = r.Int();
    rec.AnsweredCount = r.Word();
    rec.Reserved1 = r.Byte();
    rec.Reserved2 = r.Byte();
    rec.FullMarksCount = r.Int();
    const int32_t entriesSize = r.Int();
    if (entriesSize < 0)
        r.Fail("has a negative entries size");
    ByteReader entries(r.Take(static_cast<size_t>(entriesSize)), "result entries");
    const size_t n = entries.Count(
        count, form == RecordForm::Local ? kMinLocalEntry : kMinRemoteEntry);
    rec.Entries.reserve(n);
    for (size_t i = 0; i < n; ++i)
        rec.Entries.push_back(ReadQuestionResultEntry(entries, form));
    if (!entries.AtEnd())
        entries.Fail("hold bytes beyond their count");
    rec.Trailer = ReadTrailer(r);
    return rec;
}

BookResultRecord ReadBookRecord(ByteReader& r) {
    BookResultRecord b;
    b.ExamineeName = r.Str();
    b.TestTitle = r.Str();
    b.Date = r.Double();
    b.Time = r.Double();
    b.Scored = r.Double();
    b.Possible = r.Double();
    b.MinutesUsed = r.Int();
    b.QuestionCount = r.Int();
    b.AnsweredCount = r.Word();
    b.FullMarksCount = r.Int();
    b.ShowGrades = r.Byte();
    b.ShowTestResult = r.Byte();
    b.GradeText = r.Str();
    return b;
}

void ExpectEnd(const ByteReader& r) {
    if (!r.AtEnd())
        r.Fail("has bytes after its end");
}

void WriteUInt(TStream& out, uint32_t v) { out.WriteInt(static_cast<int32_t>(v)); }

}  // namespace

void ResultTrailer::Write(TStream& out) const {
    out.WriteByte(ShowGrades);
    out.WriteByte(ShowTestResult);
    out.WriteByte(ShowSectionResults);
    WriteBlob(out, TestComment);
    if (SectionComments.empty()) {
        out.WriteInt(0);
        return;
    }
    TMemoryStream block;
    for (const SectionComment& c : SectionComments) {
        WriteStr(block, c.Name);
        WriteBlob(block, c.Text);
    }
    out.WriteInt(CheckedSize(4 + block.Data().size(), "section comments"));
    out.WriteInt(CheckedSize(SectionComments.size(), "section comments"));
    out.WriteBytes(block.Data());
}

void ResultFileEntry::Write(TStream& out) const {
    out.WriteInt(SourceId);
    out.WriteInt(Number);
    out.WriteDouble(Scored);
    out.WriteDouble(Possible);
    WriteBlob(out, Body);
    WriteStr(out, GroupName);
    out.WriteInt(KindCode);
    WriteBlob(out, Answer);
    out.WriteInt(SecondsSpent);
}

void PersonalResultFile::Write(TStream& out) const {
    out.WriteInt(ExtendedProtocolAllowed);
    out.WriteInt(Reserved);
    WriteStr(out, ExamineeName);
    WriteStr(out, TestTitle);
    WriteStr(out, Directory1);
    WriteStr(out, Directory2);
    WriteStr(out, Directory3);
    WriteStr(out, LevelText);
    out.WriteDouble(Date);
    out.WriteDouble(Time);
    out.WriteDouble(Scored);
    out.WriteDouble(Possible);
    out.WriteInt(MinutesUsed);
    out.WriteInt(CheckedSize(Entries.size(), "the question list"));
    out.WriteWord(AnsweredCount);
    out.WriteByte(Reserved1);
    out.WriteByte(Reserved2);
    for (const ResultFileEntry& e : Entries)
        e.Write(out);
    Trailer.Write(out);
}

std::string PersonalResultFile::ToBytes() const {
    TMemoryStream s;
    Write(s);
    return std::move(s.Data());
}

PersonalResultFile ReadPersonalResultFile(std::string_view bytes) {
    ByteReader r(bytes, "result file");
    PersonalResultFile f;
    f.ExtendedProtocolAllowed = r.Int();
    f.Reserved = r.Int();
    f.ExamineeName = r.Str();
    f.TestTitle = r.Str();
    f.Directory1 = r.Str();
    f.Directory2 = r.Str();
    f.Directory3 = r.Str();
    f.LevelText = r.Str();
    f.Date = r.Double();
    f.Time = r.Double();
    f.Scored = r.Double();
    f.Possible = r.Double();
    f.MinutesUsed = r.Int();
    const int32_t count = r.Int();
    f.AnsweredCount = r.Word();
    f.Reserved1 = r.Byte();
    f.Reserved2 = r.Byte();
    const size_t n = r.Count(count, kMinResultFileEntry);
    f.Entries.reserve(n);
    for (size_t i = 0; i < n; ++i)
        f.Entries.push_back(ReadResultFileEntry(r));
    f.Trailer = ReadTrailer(r);
    ExpectEnd(r);
    return f;
}

void QuestionResultEntry::Write(TStream& out, RecordForm form) const {
    out.WriteInt(SourceId);
    out.WriteInt(Number);
    out.WriteDouble(Scored);
    out.WriteDouble(Possible);
    if (form == RecordForm::Local) {
        out.WriteInt(TextIndex);
        out.WriteInt(SectionIndex);
    } else {
        out.WriteInt(CheckedSize(Body.size(), "a question text"));
        WriteUInt(out, BodyCrc);
        out.WriteBytes(Body);
        WriteStr(out, GroupName);
    }
    out.WriteInt(KindCode);
    WriteBlob(out, Answer);
    out.WriteInt(SecondsSpent);
}

void FullResultRecord::Write(TStream& out, RecordForm form) const {
    out.WriteInt(Reserved);
    WriteStr(out, ExamineeName);
    WriteStr(out, TestTitle);
    WriteStr(out, Directory1);
    WriteStr(out, Directory2);
    WriteStr(out, Directory3);
    out.WriteInt(LevelIndex);
    if (form == RecordForm::Remote)
        WriteStr(out, LevelText);
    out.WriteDouble(Date);
    out.WriteDouble(Time);
    out.WriteDouble(Scored);
    out.WriteDouble(Possible);
    out.WriteInt(MinutesUsed);
    out.WriteInt(CheckedSize(Entries.size(), "the question list"));
    out.WriteWord(AnsweredCount);
    out.WriteByte(Reserved1);
    out.WriteByte(Reserved2);
    out.WriteInt(FullMarksCount);
    TMemoryStream entries;
    for (const QuestionResultEntry& e : Entries)
        e.Write(entries, form);
    out.WriteInt(CheckedSize(entries.Data().size(), "the result entries"));
    out.WriteBytes(entries.Data());
    Trailer.Write(out);
}

std::string FullResultRecord::ToBytes(RecordForm form) const {
    TMemoryStream s;
    Write(s, form);
    return std::move(s.Data());
}

FullResultRecord ReadFullResultRecord(std::string_view bytes, RecordForm form) {
    ByteReader r(bytes, "result record");
    FullResultRecord rec = ReadFullRecord(r, form);
    ExpectEnd(r);
    return rec;
}

void BookResultRecord::Write(TStream& out) const {
    WriteStr(out, ExamineeName);
    WriteStr(out, TestTitle);
    out.WriteDouble(Date);
    out.WriteDouble(Time);
    out.WriteDouble(Scored);
    out.WriteDouble(Possible);
    out.WriteInt(MinutesUsed);
    out.WriteInt(QuestionCount);
    out.WriteWord(AnsweredCount);
    out.WriteInt(FullMarksCount);
    out.WriteByte(ShowGrades);
    out.WriteByte(ShowTestResult);
    WriteStr(out, GradeText);
}

std::string BookResultRecord::ToBytes() const {
    TMemoryStream s;
    Write(s);
    return std::move(s.Data());
}

BookResultRecord ReadBookResultRecord(std::string_view bytes) {
    ByteReader r(bytes, "book result record");
    BookResultRecord b = ReadBookRecord(r);
    ExpectEnd(r);
    return b;
}

void AppendBookResult(std::string& buffer, const BookResultRecord& record) {
    const std::string bytes = record.ToBytes();
    TMemoryStream prefix;
    prefix.WriteInt(CheckedSize(bytes.size(), "a book result record"));
    buffer += prefix.Data();
    buffer += bytes;
}

ResultBufferWalk WalkResultBuffer(std::string_view buffer, int32_t count) {
    ResultBufferWalk walk;
    ByteReader r(buffer, "result buffer");
    for (int32_t i = 0; i < count; ++i) {
        const size_t start = r.Position();
        try {
            r.Take(4);
            BookResultRecord rec = ReadBookRecord(r);
            walk.Entries.push_back({std::move(rec), start, r.Position() - start});
        } catch (const ResultFormatError&) {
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
    for (size_t i = 0; i < walk.Entries.size(); ++i) {
        if (i + 1 == static_cast<size_t>(n))
            continue;
        const ResultBufferEntry& e = walk.Entries[i];
        TMemoryStream prefix;
        prefix.WriteInt(static_cast<int32_t>(e.Size - 4));
        out.Buffer += prefix.Data();
        out.Buffer.append(buffer.substr(e.Offset + 4, e.Size - 4));
        ++out.Count;
    }
    return out;
}

std::string QuestionTextRecordBytes(std::string_view body) {
    TMemoryStream s;
    s.WriteInt(CheckedSize(body.size() + 4, "a question text"));
    WriteUInt(s, Crc32(body));
    s.WriteBytes(body);
    return std::move(s.Data());
}

BaseScan ScanQuestionsBase(std::string_view bytes, const QuestionTextVisitor& visit) {
    BaseScan scan;
    ByteReader r(bytes, "questions base");
    while (!r.AtEnd()) {
        if (r.Remaining() < 8) {
            scan.TornTail = true;
            break;
        }
        const int32_t size = r.Int();
        if (size < 4 || static_cast<size_t>(size) > r.Remaining()) {
            scan.TornTail = true;
            break;
        }
        const uint32_t crc = r.UInt();
        const std::string_view body = r.Take(static_cast<size_t>(size) - 4);
        ++scan.Count;
        if (visit)
            visit(scan.Count, crc, body);
        scan.ValidEnd = r.Position();
    }
    return scan;
}

std::string SectionNameRecordBytes(std::string_view name) {
    TMemoryStream s;
    WriteStr(s, name);
    return std::move(s.Data());
}

BaseScan ScanGroupsBase(std::string_view bytes, const SectionNameVisitor& visit) {
    BaseScan scan;
    ByteReader r(bytes, "groups base");
    while (!r.AtEnd()) {
        if (r.Remaining() < 4) {
            scan.TornTail = true;
            break;
        }
        const int32_t n = r.Int();
        const size_t len = n > 0 ? static_cast<size_t>(n) : 0;
        if (len > r.Remaining()) {
            scan.TornTail = true;
            break;
        }
        const std::string_view name = r.Take(len);
        ++scan.Count;
        if (visit)
            visit(scan.Count, name);
        scan.ValidEnd = r.Position();
    }
    return scan;
}

std::string ResultBaseHeaderBytes() {
    TMemoryStream s;
    s.WriteInt(kResultBaseHeader);
    return std::move(s.Data());
}

std::string ResultBaseRecordBytes(const FullResultRecord& record) {
    const std::string bytes = record.ToBytes(RecordForm::Local);
    TMemoryStream s;
    s.WriteInt(CheckedSize(bytes.size(), "a result record"));
    s.WriteBytes(bytes);
    return std::move(s.Data());
}

namespace {

// A record is far longer than 8 bytes, so a first int32 of 8 can only be the header.
BaseScan WalkResultBase(std::string_view bytes, bool& hasHeader,
                        const std::function<void(std::string_view)>& visit) {
    BaseScan scan;
    ByteReader r(bytes, "results base");
    hasHeader = false;
    if (bytes.size() >= 4) {
        ByteReader peek(bytes, "results base");
        if (peek.Int() == kResultBaseHeader) {
            hasHeader = true;
            r.Take(4);
            scan.ValidEnd = 4;
        }
    }
    while (!r.AtEnd()) {
        if (r.Remaining() < 4) {
            scan.TornTail = true;
            break;
        }
        const int32_t size = r.Int();
        if (size <= 0 || static_cast<size_t>(size) > r.Remaining()) {
            scan.TornTail = true;
            break;
        }
        const std::string_view rec = r.Take(static_cast<size_t>(size));
        ++scan.Count;
        if (visit)
            visit(rec);
        scan.ValidEnd = r.Position();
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
    const std::string rec = Record.ToBytes(RecordForm::Remote);
    TMemoryStream s;
    s.WriteInt(Marker);
    s.WriteInt(CheckedSize(rec.size(), "the result record"));
    s.WriteBytes(rec);
    WriteStr(s, GradeText);
    return std::move(s.Data());
}

UploadResultFile ReadUploadResultFile(std::string_view bytes) {
    ByteReader r(bytes, "upload body");
    UploadResultFile f;
    f.Marker = r.Int();
    const int32_t size = r.Int();
    if (size < 0)
        r.Fail("has a negative record size");
    f.Record = ReadFullResultRecord(r.Take(static_cast<size_t>(size)), RecordForm::Remote);
    f.GradeText = r.Str();
    ExpectEnd(r);
    return f;
}
