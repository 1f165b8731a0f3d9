/*
 * Reads a test stream front to back and fills the header, the options and one group at a time.
 * ReadHeader must run first: it loads the whole stream into the byte view `bytes_` and leaves
 * `pos_` at the first group block. For each group, BeginGroup parses the settings and stores the
 * payload view and record cursor in PendingGroup. ReadGroupRecord then reads top-level records one
 * at a time, and EndGroup reads any left over, then the selection data and comments, and moves
 * `pos_` past the block. OutlineGroup and ReadGroupRecordAhead let a caller read a record early
 * with the same random draws. ReadBudget caps the memory that decompression may add.
 */
#include "testing/core/TestStream.h"

#include "common/Log.h"
#include "common/RandomGen.h"
#include "common/Tbzip2.h"
#include "common/comproc.h"
#include "testing/core/ReadQuestion.h"
#include "testing/core/TestStreamIo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

// The fewest bytes a group block and a comment band can take.
constexpr size_t kMinGroupBytes = 4 + 4 + 4 + 4 + 4 + 18;
constexpr size_t kMinBandBytes = 12;
// A question record without strings, blocks or answer fields.
constexpr size_t kMinRecordBytes = 25;

// Reads a count of bands, then each band's low bound, high bound and text blob. Each band goes to
// `add` with the text in a fresh memory stream, so the callback can seek and read it apart from
// the cursor.
void ReadBands(ByteCursor& in, const std::function<void(int32_t, int32_t, TMemoryStream&)>& add) {
    const size_t n = in.Count("comment count", kMinBandBytes);
    for (size_t i = 0; i < n; ++i) {
        const int32_t low = in.Int("comment band");
        const int32_t high = in.Int("comment band");
        TMemoryStream text(std::string(in.BlobView("comment text")));
        add(low, high, text);
    }
}

}  // namespace

// Decompression may produce at most `budget.Left()` bytes. A bzip2 failure becomes a Decompression
// fault whose message names `what`, and the output size is then charged to the budget.
std::string InflateBlock(std::string_view data, ReadBudget& budget, const char* what) {
    std::string out;
    try {
        out = Tbzip2::Decompress(data, budget.Left());
    } catch (const Bzip2Error& e) {
        throw TestStreamError(TestStreamFault::Decompression,
                              std::string(what) + " does not decompress: " + e.what());
    }
    budget.Take(out.size());
    // The decompressor grows its output in 32 KB steps; a question keeps its
    // explanation for the whole test, so the spare capacity is given back.
    out.shrink_to_fit();
    return out;
}

// Matches the member initializers, so ShowGrades comes back as 1 and everything else as 0.
void TestOptions::Reset() {
    TestVersion = 0;
    ShowTestResult = 0;
    ShowGrades = 1;
    TestResultInPercent = 0;
    CheckValidityPeriod = 0;
    ShowSectionResults = 0;
    SplitTimePerQuestion = 0;
    ExtendedProtocolAllowed = 0;
    TestResults.clear();
    GroupResults.clear();
}

// The budget is 100 times the stream size, kept between 64 MB and 1 GB. A 1 MB stream gets 100 MB,
// a 100 KB stream is raised to 64 MB, a 20 MB stream is cut to 1 GB, and a size of zero or less
// gets 64 MB.
ReadBudget ReadBudget::ForStream(int64_t streamSize) {
    // Explanations are rich text that compresses several times over; a hundred
    // times the stream is far beyond any real test and still bounded.
    constexpr size_t kFloor = size_t(64) << 20;
    constexpr size_t kCeiling = size_t(1) << 30;
    const size_t scaled = streamSize > 0 ? static_cast<size_t>(streamSize) * 100 : 0;
    return ReadBudget(std::min(std::max(scaled, kFloor), kCeiling));
}

// The check comes before the subtraction, so `left_` never wraps. Taking exactly what is left is
// allowed and leaves 0.
void ReadBudget::Take(size_t n) {
    if (n > left_)
        throw TestStreamError(TestStreamFault::TooLarge,
                              "the test expands beyond the memory set aside for it");
    left_ -= n;
}

// Copies the whole text from position 0 into the comment. The buffer is sized from `Size()` and
// then cut to what `Read` returned, so a short read leaves no zero padding. The comment's text is
// rewound so later readers start at its first byte.
void AddTestResultComment(TTestResultList& list, int32_t low, int32_t high, TStream& text) {
    auto c = std::make_unique<TTestResult>();
    c->Low = low;
    c->High = high;
    text.Seek(0);
    std::string& bytes = c->Text.Data();
    bytes.resize(static_cast<size_t>(text.Size()));
    bytes.resize(text.Read(bytes.data(), bytes.size()));
    c->Text.Seek(0);
    list.push_back(std::move(c));
}

// Builds a result comment the same way as AddTestResultComment and also stores the percent flag,
// the section name and the group index.
void AddGroupResultComment(TGroupResultList& list, int32_t low, int32_t high, TStream& text,
                           uint8_t inPercent, const std::string& sectionName,
                           int32_t groupIndex) {
    auto c = std::make_unique<TGroupResult>();
    c->Low = low;
    c->High = high;
    text.Seek(0);
    std::string& bytes = c->Text.Data();
    bytes.resize(static_cast<size_t>(text.Size()));
    bytes.resize(text.Read(bytes.data(), bytes.size()));
    c->Text.Seek(0);
    c->InPercent = inPercent;
    c->GroupName = sectionName;
    c->GroupIndex = groupIndex;
    list.push_back(std::move(c));
}

// State of the group between BeginGroup and EndGroup. Assigning a fresh PendingGroup sets `Active`
// to false and drops any record held ahead.
struct TestStreamReader::PendingGroup {
    bool Active = false;
    int32_t Version = 0;
    int32_t Index = 0;
    std::string_view Payload;  // into bytes_ or descrambled_
    // Cursor into `Payload` at the next top-level record.
    size_t PayloadPos = 0;
    // Number of top-level records; a negative question count becomes 0.
    size_t Count = 0;
    // Index of the next top-level record that ReadGroupRecord will read.
    size_t Next = 0;
    size_t AfterPayload = 0;  // offset in bytes_ of the selection data
    QuestionReadInputs Inputs;
    std::function<void(int)> Progress;
    // From OutlineGroup: the payload offset of each top-level record, and one
    // past the last.
    std::vector<size_t> TopOffset;
    // A top-level record read ahead of its turn (ReadGroupRecordAhead).
    size_t AheadTop = SIZE_MAX;
    // Questions of record AheadTop, moved into the group when `Next` reaches it. While AheadTop is
    // SIZE_MAX, nothing is held.
    QuestionList Ahead;
};

namespace {

// The draws of a top-level record are keyed by its group and its place in the
// group's payload: the same whenever the record is read.
uint64_t RecordDrawKey(int32_t group, size_t payloadPos) {
    // The group goes to bit 40 and up, cast through uint32_t so a negative index does not
    // sign-extend. Payload offsets below 2^40 then never reach the group bits; for example, group
    // 2 at offset 100 gives (2 << 40) ^ 100.
    return (static_cast<uint64_t>(static_cast<uint32_t>(group)) << 40) ^ payloadPos;
}

}  // namespace

TestStreamReader::TestStreamReader(TStream& stream)
    : stream_(&stream), budget_(ReadBudget::ForStream(stream.Size())),
      pending_(std::make_unique<PendingGroup>()) {}

TestStreamReader::TestStreamReader(TStream& stream, ReadBudget budget)
    : stream_(&stream), budget_(budget), pending_(std::make_unique<PendingGroup>()) {}

// `stream_` stays null here, so ReadHeader parses `bytes_` where they lie.
TestStreamReader::TestStreamReader(std::string_view bytes)
    : budget_(ReadBudget::ForStream(static_cast<int64_t>(bytes.size()))), bytes_(bytes),
      pending_(std::make_unique<PendingGroup>()) {}

TestStreamReader::~TestStreamReader() = default;

void TestStreamReader::ReadHeader(TestHeader& header, TestOptions& options) {
    // Bytes given as a view are read where they lie.
    if (stream_) {
        stream_->Seek(0);
        if (auto* memory = dynamic_cast<TMemoryStream*>(stream_)) {
            // A test is read once from start to end: a second copy of a large one
            // only costs fresh memory.
            own_.clear();
            bytes_ = memory->Data();
            // Leaves the memory stream at its end, as if it had been read.
            memory->Seek(memory->Size());
        } else {
            const int64_t size = stream_->Size();
            own_.assign(size > 0 ? static_cast<size_t>(size) : 0, '\0');
            // A short read shrinks the copy to the bytes actually delivered.
            own_.resize(stream_->Read(own_.data(), own_.size()));
            bytes_ = own_;
        }
    }
    pos_ = 0;

    ReadTestBytes(TestStreamFault::Truncated, [&] { ReadHeaderFields(header, options); });
}

void TestStreamReader::ReadHeaderFields(TestHeader& header, TestOptions& options) {
    header = TestHeader();
    options.Reset();
    ByteCursor in(bytes_);
    // For example, an empty stream gives version 0, below kTestVersionMin, and fails as
    // UnsupportedVersion instead of Truncated.
    if (bytes_.size() < 4) {
        // The bytes that are there make the version, the missing ones count as
        // zero: a stream too short for any test reads as an unsupported version.
        char v[4] = {};
        bytes_.copy(v, bytes_.size());
        header.Version = le::I32(v);
        options.TestVersion = header.Version;
        if (header.Version < kTestVersionMin || header.Version > kTestVersionMax)
            throw TestStreamError(TestStreamFault::UnsupportedVersion,
                                  "unsupported test version " + std::to_string(header.Version));
    }
    header.Version = in.Int("version");
    options.TestVersion = header.Version;
    if (header.Version < kTestVersionMin || header.Version > kTestVersionMax)
        throw TestStreamError(TestStreamFault::UnsupportedVersion,
                              "unsupported test version " + std::to_string(header.Version));
    const int32_t v = header.Version;

    // 18 notice bytes are passed over unread.
    in.Skip(18, "notice");
    header.Title = in.Text("title");
    header.ShuffleVariantsValue = in.Int("shuffle variants");
    header.ShuffleVariants = header.ShuffleVariantsValue == 1;
    header.Mode = in.Int("mode");
    header.FinishRule = in.Int("finish rule");
    header.Information = std::string(in.BlobView("information"));
    header.PeriodStart = in.Double("period start");
    header.PeriodEnd = in.Double("period end");
    in.Double("reserved");
    header.TotalMinutes = in.Int("total minutes");
    if (v >= 20067) {
        // Each entry is a string and an int, with 8 bytes as its minimum.
        const size_t n = in.Count("skipped list", 8);
        for (size_t i = 0; i < n; ++i) {
            in.StrView("skipped list");
            in.Int("skipped list");
        }
    }
    for (int i = 0; i < 3; ++i)
        in.StrView("skipped strings");
    header.ShuffleQuestionsByte = in.Byte("shuffle questions");
    header.ShuffleQuestions = header.ShuffleQuestionsByte == 1;
    header.MayGoBackByte = in.Byte("may go back");
    header.GroupCount = in.Int("group count");

    Randomize();
    // Option bytes are read in version order. For version 20064, ShowTestResult, ShowGrades,
    // TestResultInPercent and CheckValidityPeriod are read; the rest keep their Reset values, and
    // below 20061 ShowGrades stays 1.
    if (v >= 20061) {
        options.ShowTestResult = in.Byte("options");
        options.ShowGrades = in.Byte("options");
    }
    if (v >= 20062)
        options.TestResultInPercent = in.Byte("options");
    if (v >= 20064)
        options.CheckValidityPeriod = in.Byte("options");
    if (v >= 20065)
        options.ShowSectionResults = in.Byte("options");
    if (v >= 20066)
        options.SplitTimePerQuestion = in.Byte("options");
    if (v >= 20068)
        options.ExtendedProtocolAllowed = in.Byte("options");
    if (v >= 20061) {
        ReadBands(in, [&](int32_t low, int32_t high, TMemoryStream& text) {
            AddTestResultComment(options.TestResults, low, high, text);
        });
    }
    // The check divides instead of multiplying, so it cannot overflow. With 100 bytes left and 38
    // bytes per group at least, 2 groups fit, so a GroupCount of 3 fails as Truncated. A zero or
    // negative count passes.
    if (header.GroupCount > 0 && static_cast<size_t>(header.GroupCount) > in.Left() / kMinGroupBytes)
        throw TestStreamError(TestStreamFault::Truncated, "group count past the end of the stream");
    // From here on, `pos_` marks the first group block.
    pos_ = in.Pos();
}

// The loop ends on the call that reads the last record. EndGroup would read any records still
// unread anyway.
void TestStreamReader::ReadGroup(int32_t index, const TestHeader& header, TestOptions& options,
                                 TestGroup& group, const std::function<void(int)>& progress) {
    BeginGroup(index, header, options, group, progress);
    while (ReadGroupRecord(group)) {
    }
    EndGroup(group, options);
}

void TestStreamReader::BeginGroup(int32_t index, const TestHeader& header, TestOptions& options,
                                  TestGroup& group, const std::function<void(int)>& progress) {
    (void)options;
    ReadTestBytes(TestStreamFault::Truncated,
                  [&] { BeginGroupFields(index, header, group, progress); });
}

bool TestStreamReader::ReadGroupRecord(TestGroup& group) {
    return ReadTestBytes(TestStreamFault::Truncated, [&] { return ReadGroupRecordFields(group); });
}

void TestStreamReader::EndGroup(TestGroup& group, TestOptions& options) {
    ReadTestBytes(TestStreamFault::Truncated, [&] { EndGroupFields(group, options); });
}

// Reads from `pos_` but does not move it. EndGroupFields moves it past the whole block, using the
// AfterPayload offset saved here.
void TestStreamReader::BeginGroupFields(int32_t index, const TestHeader& header, TestGroup& group,
                                        const std::function<void(int)>& progress) {
    ByteCursor in(bytes_, pos_);
    group = TestGroup();
    group.Index = index;
    group.GroupTitle = in.Text("group title");
    group.SectionName = in.Text("section name");
    group.FixedSelectionByte = in.Byte("group selection");
    group.RandomSelectionByte = in.Byte("group selection");
    group.Percent = in.Byte("group selection");
    group.RandomByPercentByte = in.Byte("group selection");
    group.FixedSelection = group.FixedSelectionByte == 1;
    group.RandomSelection = group.RandomSelectionByte == 1;
    group.RandomByPercent = group.RandomByPercentByte == 1;
    group.BlockSize = in.Int("group block size");
    group.GroupKind = in.Int("group kind");
    in.Skip(18, "group notice");
    // BlockSize counts the group kind int and the 18 notice bytes (22 bytes) plus the payload. A
    // BlockSize of 122 gives a 100-byte payload; anything below 22 would wrap the size_t length.
    if (group.BlockSize < 22)
        throw TestStreamError(TestStreamFault::Damaged, "group block size below its header");
    const std::string_view stored = in.View(static_cast<size_t>(group.BlockSize) - 22, "group payload");

    // A scrambled payload is descrambled into its own buffer; a plain one is read
    // where it lies.
    PendingGroup& pg = *pending_;
    pg = PendingGroup();
    std::string_view payload = stored;
    const int32_t kind = group.GroupKind;
    // Kinds 311 to 313 are descrambled into `descrambled_`. The payload view then points there and
    // stays valid until EndGroupFields clears it.
    if (kind >= kGroupKindScrambledFirst && kind <= kGroupKindScrambledLast) {
        TMemoryStream src{std::string(stored)};
        TMemoryStream dst;
        DecodeStream(src, dst);
        descrambled_ = std::move(dst.Data());
        payload = descrambled_;
    }

    ByteCursor p(payload);
    p.StrView("group settings");
    group.AbsoluteWeight = p.Byte("group settings");
    p.Byte("group settings");
    group.PartialCredit = p.Byte("group settings");
    p.Byte("group settings");
    p.Word("group settings");
    p.Word("group settings");
    p.Int("group settings");
    group.DefaultWeight = p.Int("group settings");
    p.Int("group settings");
    // From kind 305 on, the settings hold five more strings and two ints; from kind 313 on, one
    // string more.
    if (kind >= kGroupKindSkippedStrings) {
        for (int i = 0; i < 5; ++i)
            p.StrView("group settings");
        p.Int("group settings");
        p.Int("group settings");
    }
    if (kind >= kGroupKindExtraString)
        p.StrView("group settings");
    group.QuestionCount = p.Int("question count");
    const size_t count = group.QuestionCount > 0 ? static_cast<size_t>(group.QuestionCount) : 0;
    // With 250 payload bytes left and 25 bytes per record at least, at most 10 records fit, so a
    // larger count fails as Truncated.
    if (count > p.Left() / kMinRecordBytes)
        throw TestStreamError(TestStreamFault::Truncated, "question count past the end of the group");

    pg.Active = true;
    pg.Version = header.Version;
    pg.Index = index;
    pg.Payload = payload;
    pg.PayloadPos = p.Pos();
    pg.Count = count;
    // The cursor `in` stepped over the stored payload in `bytes_`, so this is where the selection
    // data starts, whether or not the payload was descrambled.
    pg.AfterPayload = in.Pos();
    pg.Progress = progress;
    pg.Inputs.GroupKind = kind;
    pg.Inputs.GroupName = group.SectionName;
    pg.Inputs.DefaultWeight = group.DefaultWeight;
    pg.Inputs.AbsoluteWeight = group.AbsoluteWeight;
    pg.Inputs.PartialCredit = group.PartialCredit;
    pg.Inputs.ShuffleVariants = header.ShuffleVariants ? 1 : 0;
}

// Reads one top-level record, and any sub-questions ReadQuestionAt appends, per call. It returns
// true only while more remain: with a count of 3, the calls return true, true, false, and the
// third call reads the last record.
bool TestStreamReader::ReadGroupRecordFields(TestGroup& group) {
    PendingGroup& pg = *pending_;
    if (!pg.Active || pg.Next >= pg.Count)
        return false;
    if (pg.Progress)
        pg.Progress(static_cast<int>(pg.Next * 100 / pg.Count));
    if (pg.Next == pg.AheadTop) {
        for (auto& q : pg.Ahead)
            group.Questions.push_back(std::move(q));
        pg.Ahead.clear();
        pg.AheadTop = SIZE_MAX;
        // Jumps the cursor to where the held record ends, as reading it in turn would.
        pg.PayloadPos = pg.TopOffset[pg.Next + 1];
    } else {
        ByteCursor p(pg.Payload, pg.PayloadPos);
        // While records are read in order, PayloadPos equals the record's outline offset. The key
        // then matches the one ReadGroupRecordAhead uses.
        RandomBranch draws(RecordDrawKey(pg.Index, pg.PayloadPos));
        ReadQuestionAt(group.Questions, p, pg.Inputs, budget_);
        pg.PayloadPos = p.Pos();
    }
    ++pg.Next;
    return pg.Next < pg.Count;
}

void TestStreamReader::EndGroupFields(TestGroup& group, TestOptions& options) {
    PendingGroup& pg = *pending_;
    // Records not read yet are read first: the group is read whole, in order.
    while (ReadGroupRecordFields(group)) {
    }
    // Selection data lies in `bytes_` right after the stored payload, not inside the payload.
    ByteCursor in(bytes_, pg.AfterPayload);
    if (group.FixedSelection || group.RandomSelection) {
        group.HasSelectionData = true;
        const int32_t n = in.Int("selection data");
        // A zero or negative length leaves SelectionData empty, but HasSelectionData is still set.
        if (n > 0)
            group.SelectionData = std::string(in.View(static_cast<size_t>(n), "selection data"));
    }
    if (pg.Version >= 20061) {
        group.HasComments = true;
        group.CommentsInPercent = in.Byte("group comments");
        const int32_t index = group.Index;
        ReadBands(in, [&](int32_t low, int32_t high, TMemoryStream& text) {
            AddGroupResultComment(options.GroupResults, low, high, text, group.CommentsInPercent,
                                  group.SectionName, index);
            ++group.CommentCount;
        });
    }
    // `pos_` now points at the next group block.
    pos_ = in.Pos();
    pg = PendingGroup();
    // Views into the descrambled payload are invalid from here.
    descrambled_.clear();
}

// BeginGroup replaces the pending state, so this only takes effect when called after it.
void TestStreamReader::SetGroupProgress(std::function<void(int)> progress) {
    pending_->Progress = std::move(progress);
}

// Reads with its own cursor and leaves `pos_` and the record state untouched, repeating the read
// EndGroup does later.
std::optional<std::string> TestStreamReader::PeekSelectionData(const TestGroup& group) const {
    if (!pending_->Active || !(group.FixedSelection || group.RandomSelection))
        return std::nullopt;
    try {
        ByteCursor in(bytes_, pending_->AfterPayload);
        const int32_t n = in.Int("selection data");
        return n > 0 ? std::string(in.View(static_cast<size_t>(n), "selection data")) : std::string();
    } catch (const ByteFormatError& e) {
        // Cut there: the group is then read whole, and EndGroup reports it.
        LogWarning("TestStreamReader", std::string("selection data not read ahead: ") + e.what());
        return std::nullopt;
    }
}

// Only works before any record is read (`Next` == 0), and does not move the record cursor. For a
// count of 2 where the first record has one sub-question, Records holds 3 entries and TopFirst is
// {0, 2, 3}.
bool TestStreamReader::OutlineGroup(GroupOutline& outline) {
    outline = GroupOutline();
    PendingGroup& pg = *pending_;
    if (!pg.Active || pg.Next != 0)
        return false;
    std::vector<size_t> offsets;
    offsets.reserve(pg.Count + 1);
    outline.TopFirst.reserve(pg.Count + 1);
    try {
        ByteCursor p(pg.Payload, pg.PayloadPos);
        for (size_t t = 0; t < pg.Count; ++t) {
            outline.TopFirst.push_back(outline.Records.size());
            offsets.push_back(p.Pos());
            OutlineQuestionAt(outline.Records, p, pg.Inputs);
        }
        outline.TopFirst.push_back(outline.Records.size());
        offsets.push_back(p.Pos());
    } catch (const std::exception& e) {
        LogWarning("TestStreamReader", std::string("group records not stepped over: ") + e.what());
        outline = GroupOutline();
        // TopOffset stays empty, so ReadGroupRecordAhead then refuses every t.
        return false;
    }
    pg.TopOffset = std::move(offsets);
    return true;
}

QuestionList TestStreamReader::ReadGroupRecordAhead(const TestGroup& group, size_t t) {
    PendingGroup& pg = *pending_;
    // Record t must belong to the group begun, be outlined, not be read yet, and no other record
    // may be held ahead.
    if (!pg.Active || pg.Index != group.Index || t + 1 >= pg.TopOffset.size() || t < pg.Next ||
        pg.AheadTop != SIZE_MAX)
        throw std::logic_error("a question record read ahead out of place");
    QuestionList ahead;
    ReadTestBytes(TestStreamFault::Truncated, [&] {
        ByteCursor p(pg.Payload, pg.TopOffset[t]);
        RandomBranch draws(RecordDrawKey(pg.Index, pg.TopOffset[t]));
        ReadQuestionAt(ahead, p, pg.Inputs, budget_);
        // A record that consumes a different number of bytes than its outline step is reported as
        // Damaged.
        if (p.Pos() != pg.TopOffset[t + 1])
            throw TestStreamError(TestStreamFault::Damaged,
                                  "a question record reads otherwise than it steps over");
    });
    pg.AheadTop = t;
    pg.Ahead = ahead;
    return ahead;
}

// Each value is cut to its whole day before comparing. A start of 45000.7, an end of 45002.2 and
// today at 45002.9 compare as 45000 <= 45002 <= 45002, which holds.
bool InsideValidityPeriod(double periodStart, double periodEnd, double today) {
    const double s = std::trunc(periodStart);
    const double e = std::trunc(periodEnd);
    const double t = std::trunc(today);
    // NaN compares false on both sides: such a period holds on no day.
    return s <= t && t <= e;
}
