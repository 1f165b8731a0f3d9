// Writes the seeds of the fuzz targets whose readers take formats that only a
// writer can make well: test streams, textbook containers, resource bundles,
// bzip2 streams, "Desktop.dat", the local results base and its "questions.idx".
// Random bytes almost never get past the first check of these formats, so
// without such seeds a long run never opens a test or reaches a bundle's
// directory. The writers are the fixtures' own (tests/support) and the system's.
//
//     make_seeds FOLDER    (fuzz/corpus: each target's seeds go to FOLDER/<target>)

#include "common/CRCUnit.h"
#include "common/ResBundle.h"
#include "common/ResultFiles.h"
#include "common/Tbzip2.h"
#include "fuzz/SeedFormats.h"
#include "testing/core/LocalDesktop.h"
#include "testing/core/ResultsIndex.h"
#include "tests/support/ContainerWriter.h"
#include "tests/support/TestStreamWriter.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ts = teststream;

void Put(const fs::path& folder, const std::string& target, const std::string& name,
         const std::string& bytes) {
    const fs::path dir = folder / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + (dir / name).string());
}

// A test of each question kind in the current format.
ts::TestSpec EveryKind() {
    ts::TestSpec t;
    t.Title = "Seed";
    t.Information = ts::Bz(ts::Rtf("info"));
    t.ShowTestResult = 1;
    t.TestComments = {{0, 50, ts::Bz(ts::Rtf("low"))}, {51, 100, ts::Bz(ts::Rtf("high"))}};
    ts::GroupSpec g;
    g.GroupTitle = "G";
    g.SectionName = "S";
    g.Questions.push_back(ts::ChoiceQuestion(1, {{"a", 1}, {"b", 0}}));
    g.Questions.push_back(ts::OrderingQuestion(2, {"x", "y", "z"}));
    g.Questions.push_back(ts::MatchingQuestion(3, {"a\r\nb", "1\r\n2"}, {{1, 1, 0}, {2, 2, 0}}));
    g.Questions.push_back(ts::TypedQuestion(4, "abc"));
    for (ts::QuestionSpec& q : g.Questions)
        q.Body = ts::Bz(ts::Rtf("q"));
    g.Comments = {{0, 100, ts::Bz(ts::Rtf("s"))}};
    t.Groups.push_back(g);
    return t;
}

// Two groups, the first chosen from at random, a sub-question and an old
// scrambled group kind.
ts::TestSpec Selections() {
    ts::TestSpec t;
    t.Title = "Sel";
    t.ShuffleQuestions = 1;
    ts::GroupSpec a;
    a.SectionName = "A";
    a.RandomSelection = 1;
    a.SelectionData = std::string("\x01\x00\x00\x00", 4);
    ts::QuestionSpec main = ts::ChoiceQuestion(1, {{"y", 1}, {"n", 0}});
    main.SubQuestions.push_back(ts::TypedQuestion(2, "t"));
    main.SubQuestions.back().ParentId = 1;
    a.Questions = {main, ts::ChoiceQuestion(3, {{"p", 1}, {"q", 0}})};
    ts::GroupSpec b;
    b.SectionName = "B";
    b.GroupKind = 312;
    b.Questions = {ts::OrderingQuestion(1, {"1", "2"})};
    t.Groups = {a, b};
    return t;
}

// The oldest version the reader takes, with an old typed answer.
ts::TestSpec Old() {
    ts::TestSpec t;
    t.Version = 20060;
    t.Title = "Old";
    ts::GroupSpec g;
    g.GroupKind = 304;
    g.Questions = {ts::TypedQuestion(1, ts::LegacyTypedText({}, {"a", "1", "b", "0", "c"}))};
    t.Groups = {g};
    return t;
}

std::string ProgramBytes() { return std::string("\x7f" "ELF", 4) + std::string(60, '\0'); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1];
    try {
        const std::string every = ts::WriteTestStream(EveryKind());
        const std::string selections = ts::WriteTestStream(Selections());
        const std::string old = ts::WriteTestStream(Old());
        Put(out, "teststream", "kinds", every);
        Put(out, "teststream", "selections", selections);
        Put(out, "teststream", "old", old);

        container::Book book;
        book.Title = "Book";
        container::Node page = container::Page("P", "<p>a</p>");
        page.Start = 1;
        page.Files = {{"a.png", "PNG"}};
        book.Nodes = {container::Section("S", {page, container::Page("Q", "<p>b</p>")}),
                      container::TestNode("T", every)};
        Put(out, "container", "book", container::WriteBook(book));
        container::Book v1 = book;
        v1.Version = 1;
        Put(out, "container", "version1", container::WriteBook(v1));

        // The first byte's low bit has the target repair the directory's CRC.
        const std::string program = ProgramBytes();
        const std::vector<ResourceData> resources{{RT_RCDATA_TYPE, "ONE", "data"},
                                                  {RT_BITMAP_TYPE, "PIC", "BM"},
                                                  {RT_RCDATA_TYPE, "EMPTY", ""}};
        Put(out, "resbundle", "three",
            std::string(1, '\0') + program + BuildResourceBundle(program.size(), resources));
        Put(out, "resbundle", "none", "\x01" + program + BuildResourceBundle(program.size(), {}));

        // The first two bytes are the smaller limit.
        Put(out, "bzip2", "text", std::string("\x40\x00", 2) + Tbzip2::Compress("hello hello hello"));
        Put(out, "bzip2", "runs", std::string("\xff\x00", 2) +
                                      Tbzip2::Compress(std::string(600, 'a') + std::string(300, 'b')));
        Put(out, "bzip2", "stream", std::string("\x00\x01", 2) + Tbzip2::Compress(every));

        Put(out, "localdesktop", "records",
            WriteDesktopRecords({{"/home/u/a.tst", "A"}, {"/home/u/b.tst", "B"}}));
        Put(out, "localdesktop", "test", old);

        // The results base: three files in one input, as fuzz/SeedFormats.h lays them out.
        FullResultRecord record;
        record.ExamineeName = "n";
        record.TestTitle = "t";
        const std::string texts = QuestionTextRecordBytes("body1") + QuestionTextRecordBytes("b2");
        const std::string names = SectionNameRecordBytes("S") + SectionNameRecordBytes("T");
        const std::string base = ResultBaseHeaderBytes() + ResultBaseRecordBytes(record);
        Put(out, "resultbase", "whole", fuzzseed::ResultBaseInput(0, names, texts, base));
        Put(out, "resultbase", "torn",
            fuzzseed::ResultBaseInput(3, names + "\x05", texts.substr(0, texts.size() - 1),
                                      base + std::string("\x10\x00\x00\x00xy", 6)));
        Put(out, "resultbase", "headless", fuzzseed::ResultBaseInput(4, "", texts, ResultBaseRecordBytes(record)));

        // "questions.idx" as the base writes it, cut after its last used slot: the
        // target fills a file out to the size its head gives.
        const std::string idx = fs::temp_directory_path() / ("make_seeds_" + std::to_string(getpid()) + ".idx");
        const std::vector<QuestionIndexFile::Entry> entries{
            {5, Crc32(std::string_view("body1")), 1}, {2, Crc32(std::string_view("b2")), 2}, {7, 9, 3}};
        if (!QuestionIndexFile::Build(idx, entries, texts.size(), 3, 0))
            throw std::runtime_error("cannot build an index");
        std::ifstream in(idx, std::ios::binary);
        std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(idx);
        Put(out, "resultsindex", "three", "\x01" + fuzzseed::CutIndex(table));
        Put(out, "resultsindex", "empty", "\x01" + table.substr(0, QuestionIndexFile::kHeadBytes));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
