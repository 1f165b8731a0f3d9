#include "testing/core/ResultsWriter.h"

#include "common/ByteCursor.h"
#include "common/DateUtil.h"
#include "common/Log.h"
#include "common/Rtf.h"
#include "common/Tbzip2.h"
#include "common/WarningTally.h"
#include "testing/core/ResultsComments.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <climits>
#include <memory>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

std::string BookResultKey(const std::string& bookName) { return kBookResultKeyPrefix + bookName; }

std::string KeptInFileText(const std::string& path) {
    return "сохранён в файле «" + path + "».";
}

double ChoicePossiblePoints(std::string_view answerData, int64_t k) {
    if (answerData.size() < 4)
        return 0;
    auto int32At = [&](size_t at) { return le::I32(answerData.data() + at); };
    const int32_t n = int32At(0);
    std::vector<uint8_t> weights;
    size_t pos = 4;
    for (int32_t i = 0; i < n; ++i) {
        if (answerData.size() - pos < 4)
            break;
        const int32_t len = int32At(pos);
        const size_t textLen = len > 0 ? static_cast<size_t>(len) : 0;
        pos += 4;
        if (answerData.size() - pos < textLen + 1)
            break;
        pos += textLen;
        weights.push_back(static_cast<uint8_t>(answerData[pos]));
        ++pos;
    }
    if (k <= 0)
        return 0;
    std::sort(weights.begin(), weights.end(), std::greater<>());
    const size_t take = std::min<size_t>(weights.size(), static_cast<size_t>(k));
    double sum = 0;
    for (size_t i = 0; i < take; ++i)
        sum += weights[i];
    return sum;
}

int32_t MinutesUsed(const TestSession& session) {
    if (session.TotalMinutes == 0)
        return 0;
    return session.TotalMinutes - session.MinutesLeft;
}

ResultTotals SettleTotals(TestSession& session) {
    ResultTotals t;
    for (const QuestionPtr& qp : session.SelectedQuestions) {
        Question& q = *qp;
        if (q.KindTag == "variant.dll" && q.PartialCredit == 1)
            q.MaxPoints = ChoicePossiblePoints(
                q.AnswerData, static_cast<int64_t>(q.CorrectCount) + q.AllowedWrong);
        t.Possible += q.MaxPoints;
        t.Scored += q.Earned;
        if (q.Answered)
            ++t.AnsweredCount;
        if (q.Earned == q.MaxPoints)
            ++t.FullMarksCount;
    }
    if (t.Scored > t.Possible)
        t.Scored = t.Possible;
    t.MinutesUsed = MinutesUsed(session);
    t.QuestionCount = static_cast<int32_t>(session.SelectedQuestions.size());
    return t;
}

std::string RichTextPlain(std::string_view richText) {
    if (!LooksLikeRtf(richText))
        return std::string(richText);
    try {
        return ReadRtf(richText).PlainTextCp1251();
    } catch (const RtfError& e) {
        LogWarning("RichTextPlain", std::string("comment text taken as empty: ") + e.what());
        return {};
    }
}

namespace {

// The comment's rich text: its stored bytes decompressed.
std::string CommentRichText(const TTestResult& comment, WarningTally& unread) {
    try {
        return Tbzip2::Decompress(comment.Text.Data());
    } catch (const Bzip2Error& e) {
        unread.Add(e.what());
        return {};
    }
}

}  // namespace

TrailerSelection BuildResultTrailer(const TestOptions& options, const QuestionList& questions,
                                    double scored, double possible) {
    TrailerSelection out;
    if (options.TestVersion < kTrailerVersion)
        return out;
    ResultTrailer& t = out.Trailer;
    // A test can carry a comment for every one of its sections.
    WarningTally unread("CommentRichText", "comment texts taken as empty");
    t.ShowGrades = options.ShowGrades;
    t.ShowTestResult = options.ShowTestResult;
    t.ShowSectionResults = options.ShowSectionResults;
    if (options.ShowTestResult == 1) {
        if (const TTestResult* c = SelectTestComment(
                options.TestResults, options.TestResultInPercent == 1, scored, possible)) {
            const std::string rtf = CommentRichText(*c, unread);
            t.TestComment = Tbzip2::Compress(rtf);
            out.GradeText = GradeTextFromPlain(RichTextPlain(rtf));
        }
    }
    if (options.ShowSectionResults == 1) {
        for (const SelectedSectionComment& s :
             SelectSectionComments(CutSectionRuns(questions), options.GroupResults))
            t.SectionComments.push_back(
                {s.Name, Tbzip2::Compress(CommentRichText(*s.Comment, unread))});
    }
    return out;
}

ResultDocuments BuildResultDocuments(const TestSession& session, const TestOptions& options,
                                     const ResultTotals& totals, double date, double time,
                                     ResultsBase* base, bool lookUpTexts,
                                     const std::function<void(int)>& progress) {
    ResultDocuments d;
    // The one-result file and the full record open with the same sign-in texts,
    // time stamp and totals.
    const auto fillHead = [&](auto& x) {
        x.ExamineeName = session.ExamineeName;
        x.TestTitle = session.TestTitle;
        x.Directory1 = session.Directory1;
        x.Directory2 = session.Directory2;
        x.Directory3 = session.Directory3;
        x.LevelText = session.LevelText;
        x.Date = date;
        x.Time = time;
        x.Scored = totals.Scored;
        x.Possible = totals.Possible;
        x.MinutesUsed = totals.MinutesUsed;
        x.AnsweredCount = totals.AnsweredCount;
    };
    PersonalResultFile& p = d.Personal;
    p.ExtendedProtocolAllowed = options.ExtendedProtocolAllowed == 1 ? 1 : 0;
    fillHead(p);

    FullResultRecord& r = d.Record;
    fillHead(r);
    r.LevelIndex = session.LevelIndex;
    r.FullMarksCount = totals.FullMarksCount;

    BookResultRecord& b = d.Book;
    b.ExamineeName = session.ExamineeName;
    b.TestTitle = session.TestTitle;
    b.Date = date;
    b.Time = time;
    b.Scored = totals.Scored;
    b.Possible = totals.Possible;
    b.MinutesUsed = totals.MinutesUsed;
    b.QuestionCount = totals.QuestionCount;
    b.AnsweredCount = totals.AnsweredCount;
    b.FullMarksCount = totals.FullMarksCount;

    const QuestionList& qs = session.SelectedQuestions;
    p.Entries.reserve(qs.size());
    r.Entries.reserve(qs.size());
    if (base && lookUpTexts) {
        std::vector<std::pair<std::string_view, uint32_t>> texts;
        texts.reserve(qs.size());
        for (const auto& q : qs)
            texts.emplace_back(q->Body, q->BodyCrc);
        base->LookUpTexts(texts);
    }
    for (size_t i = 0; i < qs.size(); ++i) {
        if (progress)
            progress(static_cast<int>(static_cast<double>(i) / static_cast<double>(qs.size()) * 100));
        const Question& q = *qs[i];
        std::string answer;
        if (q.KindCode == kKindTyped || q.KindCode == kKindOrdering)
            answer = q.UserAnswer;
        else if (q.KindCode == kKindMatching || q.KindCode == kKindChoice)
            answer = q.ChosenTexts.Data();
        p.Entries.push_back({q.SourceId, q.Id, q.Earned, q.MaxPoints, q.Body, q.GroupName,
                             q.KindCode, answer, q.SecondsSpent});
        QuestionResultEntry e;
        e.SourceId = q.SourceId;
        e.Number = q.Id;
        e.Scored = q.Earned;
        e.Possible = q.MaxPoints;
        if (base) {
            if (lookUpTexts)
                e.TextIndex = base->TextIndex(q.Body, q.BodyCrc);
            e.SectionIndex = base->SectionIndex(q.GroupName);
        } else {
            e.Body = q.Body;
            e.BodyCrc = q.BodyCrc;
            e.GroupName = q.GroupName;
        }
        e.KindCode = q.KindCode;
        e.Answer = std::move(answer);
        e.SecondsSpent = q.SecondsSpent;
        r.Entries.push_back(std::move(e));
    }

    TrailerSelection trailer = BuildResultTrailer(options, qs, totals.Scored, totals.Possible);
    p.Trailer = trailer.Trailer;
    r.Trailer = std::move(trailer.Trailer);
    b.ShowGrades = r.Trailer.ShowGrades;
    b.ShowTestResult = r.Trailer.ShowTestResult;
    b.GradeText = trailer.GradeText;
    d.GradeText = std::move(trailer.GradeText);
    return d;
}

namespace {

const char* Described(const StoredValue& v) {
    switch (v.Type) {
    case StoredValue::Kind::Missing: return "missing";
    case StoredValue::Kind::Integer: return "negative";
    default: return "of another type";
    }
}

struct UsableBuffer {
    std::string Bytes;  // the stored entries, whole
    int32_t Count = 0;
    std::string Repair;
};

// The stored entries as the next append or take-back starts from them.
UsableBuffer StoredEntries(const StoredValue& count, const StoredValue& length,
                           const StoredValue& buffer) {
    UsableBuffer out;
    if (count.Type == StoredValue::Kind::Missing && length.Type == StoredValue::Kind::Missing &&
        buffer.Type == StoredValue::Kind::Missing)
        return out;
    if (buffer.Type != StoredValue::Kind::Binary && buffer.Type != StoredValue::Kind::Missing)
        throw ResultSinkError("the stored ResultBuffer is of another type",
                              BookResultFault::Unusable);
    const std::optional<int32_t> n = UsableCount(count);
    const std::optional<int32_t> len = UsableCount(length);
    // The length counts the bytes that belong to the buffer; a value shorter than
    // that gives what it has, never bytes from nowhere.
    const std::string_view stored(buffer.Data);
    const std::string_view used =
        len ? stored.substr(0, std::min<size_t>(static_cast<size_t>(*len), stored.size()))
            : stored;
    if (n && len) {
        out.Bytes = std::string(used);
        out.Count = *n;
        return out;
    }
    // A count or length that cannot be used is recounted from the records that
    // read whole.
    const ResultBufferWalk walk = WalkResultBuffer(used, INT32_MAX);
    const size_t end = walk.Entries.empty()
                           ? 0
                           : walk.Entries.back().Offset + walk.Entries.back().Size;
    out.Bytes = std::string(used.substr(0, end));
    out.Count = static_cast<int32_t>(walk.Entries.size());
    out.Repair = std::string("ResultCnt ") + (n ? "kept" : Described(count)) +
                 ", ResultLength " + (len ? "kept" : Described(length)) + ": recounted " +
                 std::to_string(out.Count) + " entries in " + std::to_string(end) + " bytes";
    if (end < used.size())
        out.Repair += "; " + std::to_string(used.size() - end) +
                      " bytes after them do not read as an entry and are left out";
    return out;
}

}  // namespace

BookValuesAfterAppend AppendToBookValues(const StoredValue& count, const StoredValue& length,
                                         const StoredValue& buffer, std::string_view entry) {
    UsableBuffer stored = StoredEntries(count, length, buffer);
    BookValuesAfterAppend out;
    out.Buffer = std::move(stored.Bytes);
    out.Buffer.append(entry);
    if (out.Buffer.size() > static_cast<size_t>(INT32_MAX))
        throw ResultSinkError("ResultBuffer would outgrow its length",
                              BookResultFault::Unusable);
    out.Count = stored.Count == INT32_MAX ? stored.Count : stored.Count + 1;
    out.Repair = std::move(stored.Repair);
    return out;
}

std::optional<BookValuesAfterAppend> WithdrawFromBookValues(const StoredValue& count,
                                                            const StoredValue& length,
                                                            const StoredValue& buffer,
                                                            std::string_view entry) {
    UsableBuffer stored = StoredEntries(count, length, buffer);
    const ResultBufferWalk walk = WalkResultBuffer(stored.Bytes, stored.Count);
    for (size_t i = walk.Entries.size(); i-- > 0;) {
        const ResultBufferEntry& e = walk.Entries[i];
        if (std::string_view(stored.Bytes).substr(e.Offset, e.Size) != entry)
            continue;
        BookValuesAfterAppend out;
        out.Buffer = stored.Bytes.substr(0, e.Offset) + stored.Bytes.substr(e.Offset + e.Size);
        out.Count = stored.Count - 1;
        out.Repair = std::move(stored.Repair);
        return out;
    }
    return std::nullopt;
}

std::string FileOpenErrorText(const std::string& path, int err) {
    return "Cannot open file \"" + path + "\". " + std::strerror(err);
}

std::string FileCreateErrorText(const std::string& path, int err) {
    return "Cannot create file \"" + path + "\". " + std::strerror(err);
}

namespace {

// The message of a failed store: a short write is a full disk, anything else the
// database cannot be written.
const char* StoreFailureText(const ResultsIoError& e) {
    return e.Fault() == ResultsIoFault::DiskFull ? kMsgDiskFull : kMsgDatabaseError;
}

std::string WithSeparator(const std::string& folder) {
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

// A copy of "oneres.bin" under a name of its own ("oneres-N.bin"), which neither
// the clean-up at close nor the next test touches: in the folder for kept
// results, else in the first of the user's temp folders that takes it, never
// in the run's folder, which goes with the run (and may hold the base). Every
// one of them is the user's own, so a link standing as one is followed. What
// the message says of it.
std::string KeepPersonalResult(ResultsDisk& disk, const FinishTestContext& context,
                               const std::string& bytes) {
    std::vector<std::string> folders;
    if (!context.KeptResultsFolder.empty())
        folders.push_back(WithSeparator(context.KeptResultsFolder));
    for (const std::string& folder : context.SystemTempFolders)
        if (!folder.empty())
            folders.push_back(WithSeparator(folder));
    for (const std::string& folder : folders) {
        try {
            const std::string kept =
                KeepInNewFile(disk, folder, KeptFolderLink::Followed, "oneres", ".bin", bytes);
            LogWarning("FinishTest", "the result is kept in " + kept);
            return kMsgResultKept + KeptInFileText(kept);
        } catch (const ResultsIoError& e) {
            LogWarning("FinishTest", std::string("the result is not kept there, the next place "
                                                 "is tried: ") +
                                         e.what());
        }
    }
    LogWarning("FinishTest", "the result is kept nowhere: no folder took it");
    return kMsgResultNotKept;
}

// Why the textbook's results page will not show this result.
std::string BookFailureText(BookResultFault fault) {
    switch (fault) {
    case BookResultFault::DiskFull:
        return std::string(kMsgDiskFull) + "\n" + kMsgRegistryNotWritable;
    case BookResultFault::Unusable: return kMsgRegistryUnusable;
    case BookResultFault::NotWritable: break;
    }
    return kMsgRegistryNotWritable;
}

void TellKeptBaseFiles(const ResultsBase& base, ResultSink& sink) {
    for (const ResultsBase::KeptFile& k : base.KeptAside())
        sink.ShowMessage(std::string(kMsgBaseFileDamaged) + k.File + kMsgBaseFileKeptAs + k.Copy +
                             "».",
                         MessageIcon::Warning);
}

}  // namespace

FinishOutcome FinishTestCore(TestSession& session, const TestOptions& options,
                             const FinishTestContext& context, ResultSink& sink) {
    ResultsDisk& disk = context.Disk ? *context.Disk : ResultsDisk::System();
    const bool remote = context.RemoteMode == 1;
    const bool credit = !session.NotCreditMode();
    const bool check = !credit && session.CheckMode();
    const std::string programFolder = WithSeparator(context.ProgramFolder);
    const std::string tempFolder = WithSeparator(context.TempFolder);

    // The local base, opened and indexed once for the whole run.
    std::unique_ptr<ResultsBase> base;
    if (!remote) {
        try {
            base = std::make_unique<ResultsBase>(programFolder, disk);
        } catch (const ResultsIoError& e) {
            LogWarning("FinishTest", std::string("the results base cannot be opened: ") +
                                         e.what());
            sink.ShowMessage(kMsgIoError, MessageIcon::Error);
            return FinishOutcome::Terminate;
        }
    }

    const ResultTotals totals = SettleTotals(session);

    // The outputs are opened before anything is written, so that a file that cannot
    // be opened leaves every result unwritten.
    PendingFile uploadFile, personalFile;
    try {
        if (!remote)
            base->CheckRecordFileWritable();
    } catch (const ResultsIoError& e) {
        LogWarning("FinishTest", e.what());
        sink.ShowStandardError(FileOpenErrorText(e.Path(), e.Errno()));
        return FinishOutcome::Stopped;
    }
    try {
        // The examinee's answers and grade: the owner's alone, wherever the
        // temp folder lies.
        if (remote)
            uploadFile.Begin(disk, tempFolder + kUploadResultFileName, kResultFileMode);
        personalFile.Begin(disk, tempFolder + kPersonalResultFileName, kResultFileMode);
    } catch (const ResultsIoError& e) {
        LogWarning("FinishTest", e.what());
        sink.ShowStandardError(FileCreateErrorText(e.Path(), e.Errno()));
        return FinishOutcome::Stopped;
    }

    double date = 0, time = 0;
    if (context.Clock)
        context.Clock(date, time);
    else {
        // One reading of the clock, so that the date and the time belong together.
        const double now = Now();
        date = std::floor(now);
        time = now - date;
    }

    if (credit)
        sink.ShowProgress(kProgressCaptionWriting);
    std::string personalBytes, uploadBody, recordEntry, bookEntry;
    try {
        const ResultDocuments docs = BuildResultDocuments(
            session, options, totals, date, time, base.get(), credit && !remote,
            credit ? std::function<void(int)>([&](int pos) { sink.SetProgress(pos); })
                   : std::function<void(int)>());
        personalBytes = docs.Personal.ToBytes();
        if (credit) {
            AppendBookResult(bookEntry, docs.Book);
            if (remote) {
                UploadResultFile upload;
                upload.Record = docs.Record;
                upload.GradeText = docs.GradeText;
                uploadBody = upload.ToBytes();
            } else {
                recordEntry = ResultBaseRecordBytes(docs.Record);
            }
        }
    } catch (const std::exception& e) {
        // The compression library missing or a result too large for its format:
        // nothing has been written yet.
        LogWarning("FinishTest", std::string("no result is written: ") + e.what());
        if (credit)
            sink.CloseProgress();
        sink.ShowStandardError(e.what());
        return FinishOutcome::Stopped;
    }
    if (credit)
        sink.CloseProgress();

    // "oneres.bin" and the upload body are complete on the disk before any record is
    // stored; they replace their old files only once the record is stored.
    try {
        personalFile.Write(personalBytes);
        personalFile.Sync();
        if (remote) {
            uploadFile.Write(uploadBody);
            uploadFile.Sync();
        }
    } catch (const ResultsIoError& e) {
        LogWarning("FinishTest", std::string("no result is written: ") + e.what());
        sink.ShowMessage(StoreFailureText(e), MessageIcon::Warning);
        return FinishOutcome::Stopped;
    }

    // The base is prepared first (texts, names and the record appended and
    // synced), then the registry takes the book record, then the base's appends
    // are taken as done. A registry that takes no book record costs only the
    // textbook's results page: the base keeps its record and the upload goes
    // out. A base that fails after the registry took the book record has it
    // taken back, so that the registry never holds a result the base lacks.
    // A base that cannot take the record is left as it was. Without a record
    // there is nothing to keep back the report for: a check or training test
    // only loses the section names. A credit result then lives only in the
    // run's folder, which goes at close: it is kept where it lasts, named in
    // the message, and the test stops. True: stop.
    auto baseFailed = [&](const ResultsIoError& e) {
        LogWarning("FinishTest", std::string("the results base is left as it was: ") + e.what());
        std::string text = StoreFailureText(e);
        if (credit)
            text += "\n" + KeepPersonalResult(disk, context, personalBytes);
        sink.ShowMessage(text, MessageIcon::Warning);
        return credit;
    };
    bool basePrepared = false;
    if (base) {
        try {
            base->Prepare(credit ? &recordEntry : nullptr);
            basePrepared = true;
        } catch (const ResultsIoError& e) {
            if (baseFailed(e))
                return FinishOutcome::Stopped;
        }
    }

    const std::string bookKey = BookResultKey(context.BookName);
    std::optional<ResultSinkError> bookFailure;
    if (credit) {
        try {
            sink.AppendBookResult(bookKey, bookEntry);
        } catch (const ResultSinkError& e) {
            LogWarning("FinishTest", std::string("the book result is not stored: ") + e.what());
            bookFailure = e;
        }
    }

    if (basePrepared) {
        try {
            base->Finish();
        } catch (const ResultsIoError& e) {
            if (credit && !bookFailure)
                sink.WithdrawBookResult(bookKey, bookEntry);
            if (baseFailed(e))
                return FinishOutcome::Stopped;
        }
        TellKeptBaseFiles(*base, sink);
    }

    try {
        if (remote)
            uploadFile.Commit();
        personalFile.Commit();
    } catch (const ResultsIoError& e) {
        LogWarning("FinishTest", std::string("oneres.bin is not replaced: ") + e.what());
        sink.ShowMessage(StoreFailureText(e), MessageIcon::Warning);
        return FinishOutcome::Stopped;
    }

    if (bookFailure) {
        // Told, and the test goes on to its upload or its report.
        std::string text = BookFailureText(bookFailure->Fault());
        if (!remote) {
            // The base may lie in the run's folder (a program the textbook
            // carries), which goes with the run: where the registry took no
            // book record, a copy of the result outlives the run. An upload
            // that fails keeps its own copy.
            text += "\n" + KeepPersonalResult(disk, context, personalBytes);
        }
        sink.ShowMessage(text, MessageIcon::Warning);
    }

    if (remote && credit) {
        sink.StartUpload(session.ServerUrl + kUploadRequest, uploadBody);
        return FinishOutcome::UploadStarted;
    }
    if (credit || check) {
        const std::string caption = remote ? tempFolder + kRemoteCaptionFileName
                                           : programFolder + kLocalCaptionFileName;
        if (sink.CallReport(programFolder + kReportLibraryName, tempFolder, caption) ==
            ReportCall::LoadFailed)
            sink.ShowMessage(kMsgNoReportLibrary, MessageIcon::Error);
    }
    return FinishOutcome::Closed;
}
