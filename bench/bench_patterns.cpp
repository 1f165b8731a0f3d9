// Typed-answer pattern matching over many generated (line, text) pairs, and the
// live rescoring of a large choice question per click.

#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "testing/core/Patterns.h"
#include "testing/core/Question.h"
#include "testing/core/Scoring.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// One million (line, typed) pairs, built once and shared by every iteration.
constexpr size_t kPairs = 1000000;

// Words in mixed case, with ё, Latin words, a digit and a unit, all converted to CP1251 as the
// matcher receives them.
std::vector<std::string> Vocabulary() {
    std::vector<std::string> words;
    for (const char* w : {"москва", "Волга", "КРАСНАЯ", "площадь", "Пётр", "первый", "moscow", "River",
                          "ёлка", "столица", "россия", "2", "кг", "Atom", "закон", "Ньютона"})
        words.push_back(Utf8ToCp1251(w));
    return words;
}

// The fixed seed gives the same pairs on every run, so timings and matchedShare compare across
// runs.
std::vector<std::pair<std::string, std::string>> MakePairs() {
    std::mt19937 rng(12345);
    const std::vector<std::string> words = Vocabulary();
    const std::string andWord = Utf8ToCp1251("И");
    const std::string orWord = Utf8ToCp1251("ИЛИ");
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    auto word = [&] { return words[pick(words.size())]; };

    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(kPairs);
    for (size_t i = 0; i < kPairs; ++i) {
        // Each line has 1 to 5 bracketed parts, such as "[](москва)ИЛИ(*Волга*)".
        const size_t nParts = 1 + pick(5);
        std::string line = "[]";
        std::vector<std::string> parts;
        for (size_t p = 0; p < nParts; ++p) {
            std::string part = word();
            // pick(6): 0 wraps the word in stars, 1 adds an inner star and a second word, 2 adds
            // leading spaces and a second word, and 3 to 5 (half the cases) leave the word plain.
            switch (pick(6)) {
            case 0: part = "*" + part + "*"; break;
            case 1: part += "*" + word(); break;
            case 2: part = "  " + part + " " + word(); break;
            default: break;
            }
            parts.push_back(part);
            if (p > 0)
                line += pick(3) == 0 ? andWord : orWord;
            line += "(" + part + ")";
        }
        std::string typed;
        // Half the answers copy one part of the line with its stars turned into spaces; the rest
        // are two random words three spaces apart.
        if (pick(2) == 0) {
            typed = parts[pick(parts.size())];
            for (auto& ch : typed)
                if (ch == '*')
                    ch = ' ';
        } else {
            typed = word() + "   " + word();
        }
        // Half the answers are upper-cased and padded with a space, a tab and trailing spaces.
        if (pick(2) == 0)
            typed = " \t" + AnsiUpperCase(typed) + "  ";
        pairs.emplace_back(std::move(line), std::move(typed));
    }
    return pairs;
}

void BM_MatchAnswerPattern(benchmark::State& state) {
    // The static is built on the first call, before the timed loop starts.
    static const auto pairs = MakePairs();
    size_t matches = 0;
    for (auto _ : state) {
        for (const auto& [line, typed] : pairs)
            matches += MatchAnswerPattern(typed, line, 0) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs.size()));
    // matchedShare is the matches over all calls made, across all iterations.
    state.counters["matchedShare"] =
        static_cast<double>(matches) / static_cast<double>(state.iterations() * pairs.size());
}
BENCHMARK(BM_MatchAnswerPattern)->Unit(benchmark::kMillisecond);

// A long piece that almost occurs everywhere in a long text.
void BM_MatchWildcardHostile(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    // The text holds no 'b'. For n = 1024 the pattern is 102 'a's, then "b*".
    const std::string text(n, 'a');
    const std::string pattern = std::string(n / 10, 'a') + "b*";
    for (auto _ : state)
        benchmark::DoNotOptimize(MatchWildcard(text, pattern));
    state.SetComplexityN(state.range(0));
}
// Sizes 1024, 4096, 16384, 65536, 262144 and 1048576, with the time fitted against N.
BENCHMARK(BM_MatchWildcardHostile)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();

Question BigChoiceQuestion(int variants) {
    std::mt19937 rng(7);
    TMemoryStream s;
    s.WriteInt(variants);
    int correct = 0;
    for (int i = 0; i < variants; ++i) {
        s.WriteString(Utf8ToCp1251("Вариант ответа номер ") + std::to_string(i) +
                      std::string(40, 'x'));
        // The seed 7 makes about one variant in four right. The count written after AllowedWrong 3
        // and the variant total matches CorrectCount.
        const bool right = rng() % 4 == 0;
        correct += right ? 1 : 0;
        s.WriteByte(right ? 1 : 0);
    }
    s.WriteInt(3);
    s.WriteInt(variants);
    s.WriteInt(correct);
    Question q;
    q.KindCode = kKindChoice;
    q.KindTag = "variant.dll";
    q.AnswerData = s.Data();
    q.AllowedWrong = 3;
    q.CorrectCount = correct;
    q.VariantsShown = variants;
    q.MaxPoints = 10;
    q.UserAnswer.assign(static_cast<size_t>(variants), '\0');
    return q;
}

void BM_ChoiceClick256(benchmark::State& state) {
    Question q = BigChoiceQuestion(256);
    // Arg 0 runs with PartialCredit off and arg 1 with it on.
    q.PartialCredit = static_cast<uint8_t>(state.range(0));
    std::vector<uint8_t> marks(256, 0);
    int focus = 0;
    for (auto _ : state) {
        ClickChoiceVariant(q, marks, focus);
        // A step of 37 is coprime with 256, so the focus visits all 256 variants before any
        // repeats.
        focus = (focus + 37) % 256;
        benchmark::DoNotOptimize(q.Earned);
    }
}
BENCHMARK(BM_ChoiceClick256)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
