#pragma once
// Reading a test stream with the byte cursor: every read states what it reads, so
// that a cut or damaged stream reports where it failed, and the cursor's errors
// become the stream's own (TestStreamError with its fault).

#include "common/ByteCursor.h"
#include "testing/core/TestStream.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A cursor error as the test stream reports it: a value or count running past the
// end is shortFault (Truncated for the stream, Damaged for a block the reader built
// itself), anything else Damaged.
inline TestStreamError AsTestStreamError(const ByteFormatError& e, TestStreamFault shortFault) {
    const bool pastEnd = e.GetKind() == ByteFormatError::Kind::Short ||
                         e.GetKind() == ByteFormatError::Kind::CountPastEnd;
    return TestStreamError(pastEnd ? shortFault : TestStreamFault::Damaged,
                           std::string("test stream: ") + e.what());
}

// Runs read, turning cursor errors into TestStreamError as above.
template <class F>
decltype(auto) ReadTestBytes(TestStreamFault shortFault, F&& read) {
    try {
        return std::forward<F>(read)();
    } catch (const ByteFormatError& e) {
        throw AsTestStreamError(e, shortFault);
    }
}

struct QuestionReadInputs;

// ReadQuestion over a cursor: the record at the cursor and its sub-questions.
void ReadQuestionAt(QuestionList& list, ByteCursor& in, const QuestionReadInputs& inputs,
                    ReadBudget& budget);
// The same records stepped over as ReadQuestionAt reads them, appending only
// their shapes. Every length and count is checked against the record's bytes
// and the answer blocks' limits, so that a record the reading would refuse for
// them is refused here; nothing is decompressed or drawn, but a scrambled
// answer section (group kind 314 on) is copied and descrambled to be stepped
// over.
void OutlineQuestionAt(std::vector<QuestionShape>& shapes, ByteCursor& in,
                       const QuestionReadInputs& inputs);

// A bzip2 block decompressed within the budget; a damaged block throws
// TestStreamError(Decompression).
std::string InflateBlock(std::string_view data, ReadBudget& budget, const char* what);
