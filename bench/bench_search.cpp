// Search over a large book against a plain substring scan of the same bytes.
#include "textbook/core/BookSearch.h"
#include "textbook/core/BookTree.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr int kPages = 2000;
constexpr size_t kPageBytes = 25 * 1024;  // 2,000 pages of 25 KB: about 50 MB

// The book, its tree for SearchBook, and the same page bytes concatenated for the plain scan are
// built together, so both benchmarks see identical text.
struct BigBook {
    TBook book;
    BookTree tree;
    std::string all;  // the same page bytes back to back

    BigBook() {
        static const char* const kWords[] = {"<p>", "the", "textbook", "chapter", "section",
                                             "</p>", "question", "answer", "<b>", "</b>",
                                             "\xF2\xE5\xEA\xF1\xF2", "\xE3\xEB\xE0\xE2\xE0"};
        // A fixed seed makes every run build the same book: 20 sections of kPages / 20 = 100
        // pages.
        std::mt19937 rng(42);
        for (int s = 0; s < 20; ++s) {
            THTMLDoc* section = book.Add();
            section->Name = "Section " + std::to_string(s);
            section->Kind = kNodeSection;
            for (int p = 0; p < kPages / 20; ++p) {
                auto page = std::make_unique<THTMLDoc>();
                page->Name = "Page " + std::to_string(s) + "." + std::to_string(p);
                page->Kind = kNodePage;
                std::string html;
                html.reserve(kPageBytes + 32);
                // Words are added until the page reaches kPageBytes. The last word plus its space
                // adds at most 9 bytes, within the 32 reserved.
                while (html.size() < kPageBytes) {
                    html += kWords[rng() % std::size(kWords)];
                    html += ' ';
                }
                // Appended to all before html is moved into the page.
                all += html;
                page->Html = BookBlob(std::move(html));
                section->Children.push_back(std::move(page));
            }
        }
        tree = BuildBookTree(book, TreeView::Contents, false, nullptr);
    }
};

// Built once per process on first use, outside any timed loop.
BigBook& Book() {
    static BigBook b;
    return b;
}

// A query that no page holds: every byte of every page is scanned.
const std::string kQuery = "textbook entanglement";

void BM_SearchBook(benchmark::State& state) {
    BigBook& b = Book();
    for (auto _ : state) {
        auto hits = SearchBook(b.tree, kQuery);
        benchmark::DoNotOptimize(hits);
    }
    // Both benchmarks count all.size() bytes per iteration, so their throughputs compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.all.size()));
}

void BM_PlainScan(benchmark::State& state) {
    BigBook& b = Book();
    std::string_view all = b.all;
    for (auto _ : state) {
        // Passing all through DoNotOptimize each iteration keeps the find from being hoisted out
        // of the loop.
        benchmark::DoNotOptimize(all);
        size_t p = all.find(kQuery);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.all.size()));
}

}  // namespace

BENCHMARK(BM_SearchBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
