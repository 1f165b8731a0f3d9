#pragma once
// The test the start-up benchmarks open: a training test (no sign-in) of a
// given number of choice questions, a paragraph of body text each, every
// question taken: in 20 groups that name their questions, or in one group
// that takes them at random by percent. The first words of every body are set on
// kQuestionColour, a colour nothing else paints, so that a benchmark that
// reads the screen knows the first question is there when it sees it.

#include "common/Cp1251.h"
#include "common/HandOff.h"
#include "common/ResBundle.h"
#include "tests/support/TestStreamWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace startuptest {

// 0xRRGGBB behind the first words of each question.
constexpr uint32_t kQuestionColour = 0x12E45A;

inline std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8); }

// The body's rich text: the marked words, then the rest in plain colours.
inline std::string MarkedBody(const std::string& marked, const std::string& rest) {
    const auto part = [](int shift) { return std::to_string((kQuestionColour >> shift) & 0xFF); };
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red" + part(16) +
           "\\green" + part(8) + "\\blue" + part(0) + ";}\\f0\\fs20 {\\highlight1 " + marked +
           "}" + rest + "\\par}";
}

// How the questions are grouped and taken.
enum class Shape {
    NamedGroups,  // 20 groups, each naming all of its questions
    RandomGroup,  // one group taking 100 percent of its questions at random
};

inline std::string LargeTest(int questions, Shape shape = Shape::NamedGroups) {
    using namespace teststream;
    const int kGroups = shape == Shape::NamedGroups ? 20 : 1;
    const int perGroup = questions / kGroups;
    TestSpec t;
    t.Title = Cp("Проверка запуска");
    t.Mode = 2;
    t.FinishRule = 1;
    int id = 1;
    for (int g = 0; g < kGroups; ++g) {
        GroupSpec group;
        group.GroupTitle = group.SectionName = Cp("Раздел " + std::to_string(g + 1));
        group.FixedSelection = 1;
        for (int i = 0; i < perGroup; ++i, ++id) {
            QuestionSpec q = ChoiceQuestion(id, {{Cp("Первый вариант ответа"), 1},
                                                 {Cp("Второй вариант ответа"), 0},
                                                 {Cp("Третий вариант ответа"), 0},
                                                 {Cp("Четвёртый вариант ответа"), 0}});
            q.Caption = Cp("Вопрос " + std::to_string(id));
            std::string rest;
            for (int k = 0; k < 6; ++k)
                rest += Cp(" Какое из утверждений о рассматриваемом явлении верно?");
            q.Body = Bz(MarkedBody(Cp("Вопрос " + std::to_string(id) + "."), rest));
            group.Questions.push_back(std::move(q));
        }
        group.SelectionData = std::string(size_t(perGroup), '\x01');
        if (shape == Shape::RandomGroup) {
            group.FixedSelection = 0;
            group.RandomSelection = 1;
            group.RandomByPercent = 1;
            group.Percent = 100;
        }
        t.Groups.push_back(std::move(group));
    }
    return WriteTestStream(t);
}

// Writes out = the testing module `program` carrying `test` as the textbook
// leaves it before a start: the test, a book title and the empty sign-in
// layout in its resources.
inline void WriteHandedProgram(const std::string& program, const std::string& test,
                               const std::string& out) {
    const std::string title("\x05\0\0\0Bench", 9);
    WriteResources(program, out,
                   std::vector<ResourceData>{
                       {RT_RCDATA_TYPE, handoff::kHandedTestResource, test},
                       {RT_RCDATA_TYPE, handoff::kBookNameResource, title},
                       {RT_RCDATA_TYPE, handoff::kBookCfgResource, std::string(29, '\0')}});
}

}  // namespace startuptest
