/*
 * Builds scoring-test questions directly in the form the reader leaves them in, with no stream
 * reading step. Each maker first converts its UTF-8 texts to code page 1251 with W or Ws. Choice,
 * matching and ordering serialise their answer block into a TMemoryStream and store its bytes in
 * AnswerData. They also copy the values the scorer needs (AllowedWrong, CorrectCount,
 * VariantsShown and the like) into the Question's own fields. Typed questions store the joined
 * pattern lines as AnswerData directly.
 */
#pragma once
// Questions built directly in the normalised forms the reader leaves them in, shared by the
// scoring tests and the answer panel tests so both drive the same question shapes.

#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "testing/core/Patterns.h"
#include "testing/core/Question.h"

#include <string>
#include <utility>
#include <vector>

namespace question_builders {

// UTF-8 source text to 1251.
inline std::string W(const std::string& utf8) {
    return Utf8ToCp1251(utf8);
}

// Converts each text in order, so the indexes in the result match the input.
inline std::vector<std::string> Ws(const std::vector<std::string>& utf8) {
    std::vector<std::string> out;
    for (const auto& s : utf8)
        out.push_back(W(s));
    return out;
}

struct Variant {
    std::string text;  // UTF-8
    uint8_t weight;
};

// Choice in the placed (shuffled) form: VS entries, AllowedWrong, VS, CorrectCount.
inline Question ChoiceQuestion(const std::vector<Variant>& variants, int32_t allowedWrong,
                               int32_t correctCount, uint8_t partialCredit = 0,
                               double maxPoints = 10) {
    TMemoryStream s;
    s.WriteInt(static_cast<int32_t>(variants.size()));
    for (const auto& v : variants) {
        s.WriteString(W(v.text));
        s.WriteByte(v.weight);
    }
    s.WriteInt(allowedWrong);
    // The variant count is written a second time after AllowedWrong, as the placed layout holds it
    // twice.
    s.WriteInt(static_cast<int32_t>(variants.size()));
    s.WriteInt(correctCount);
    Question q;
    q.KindCode = kKindChoice;
    q.KindTag = "variant.dll";
    q.AnswerData = s.Data();
    q.AllowedWrong = allowedWrong;
    q.CorrectCount = correctCount;
    q.VariantsShown = static_cast<int32_t>(variants.size());
    q.PartialCredit = partialCredit;
    q.MaxPoints = maxPoints;
    // Starts with one zero byte per variant, meaning nothing is picked yet; for example, 4
    // variants give four '\0' bytes.
    q.UserAnswer.assign(variants.size(), '\0');
    return q;
}

struct Link {
    int32_t a, b, c;
};

inline Question MatchingQuestion(const std::vector<std::vector<std::string>>& lists,
                                 const std::vector<Link>& links, int32_t allowedWrong,
                                 double maxPoints = 6) {
    TMemoryStream s;
    // Each list is written as its own item count followed by that many strings.
    s.WriteInt(static_cast<int32_t>(lists.size()));
    for (const auto& list : lists) {
        s.WriteInt(static_cast<int32_t>(list.size()));
        for (const auto& item : list)
            s.WriteString(W(item));
    }
    s.WriteInt(static_cast<int32_t>(links.size()));
    for (const auto& l : links) {
        s.WriteInt(l.a);
        s.WriteInt(l.b);
        s.WriteInt(l.c);
    }
    // Unlike the choice maker, this one leaves UserAnswer empty; a test fills it in before
    // scoring.
    s.WriteInt(allowedWrong);
    Question q;
    q.KindCode = kKindMatching;
    q.KindTag = "equals.dll";
    q.AnswerData = s.Data();
    q.AllowedWrong = allowedWrong;
    q.MaxPoints = maxPoints;
    return q;
}

inline Question OrderingQuestion(const std::vector<std::string>& rightOrder,
                                 const std::vector<std::string>& startOrder, double maxPoints = 4) {
    TMemoryStream s;
    // The right order is stored as one joined string inside the stream.
    s.WriteString(JoinLinesCrLf(Ws(rightOrder)));
    Question q;
    q.KindCode = kKindOrdering;
    q.KindTag = "sequent.dll";
    q.AnswerData = s.Data();
    // The starting order counts as the user's answer, and Answered is set to 1, so a test that
    // never moves an item still scores that start order.
    q.UserAnswer = JoinLinesCrLf(Ws(startOrder));
    q.Answered = 1;
    q.MaxPoints = maxPoints;
    return q;
}

// Pattern lines in UTF-8, one per answer field.
inline Question TypedQuestion(const std::vector<std::string>& lines, uint8_t mode,
                              double maxPoints = 3) {
    Question q;
    q.KindCode = kKindTyped;
    q.KindTag = "keyboard.dll";
    // Typed questions carry no stream, only the joined pattern lines. FieldCount is the number of
    // lines, cast to 16 bits.
    q.AnswerData = JoinLinesCrLf(Ws(lines));
    q.FieldCount = static_cast<uint16_t>(lines.size());
    q.PatternMode = mode;
    q.MaxPoints = maxPoints;
    return q;
}

}  // namespace question_builders

using namespace question_builders;
