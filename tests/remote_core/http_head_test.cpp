// The head of the test server's answers: where it ends, folded header lines,
// the length of the body, and the answers that carry none.
#include "testing/core/HttpHead.h"

#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One expected parse. A length of -1 means no Content-Length was taken, and an empty location
// means no Location header was seen.
struct HeadCase {
    const char* name;
    std::string head;
    int status;
    const char* reason;
    int64_t length;
    bool chunked;
    const char* location;
};
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class HeadReading : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HeadReading, GivesStatusLengthCodingAndTarget) {
    const HeadCase& c = GetParam();
    const HttpHead h = ParseHttpHead(c.head);
    EXPECT_EQ(h.status, c.status);
    EXPECT_EQ(h.reason, c.reason);
    EXPECT_EQ(h.contentLength, c.length);
    EXPECT_EQ(h.chunked, c.chunked);
    EXPECT_EQ(h.location, c.location);
}

// A line starting with a space or tab continues the header above it, joined with one space, so the
// folded Location gives /a b. A folded Content-Length therefore belongs to X-Note and is not
// counted, while a later unfolded one is. A line without a colon is skipped together with its
// folds, and a head with no blank line is still parsed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadReading,
    ::testing::Values(
        HeadCase{"plain", "HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n", 200, "OK", 12, false,
                 ""},
        HeadCase{"names_in_any_case_blanks_around",
                 "HTTP/1.1 200 OK\r\ncontent-LENGTH :\t7 \r\nTRANSFER-encoding: Chunked\r\n\r\n",
                 200, "OK", 7, true, ""},
        HeadCase{"a_folded_line_continues_the_header_above",
                 "HTTP/1.0 200 OK\r\nX-Note: a\r\n Content-Length: 2\r\n\r\n", 200, "OK", -1,
                 false, ""},
        HeadCase{"a_folded_line_after_a_tab", "HTTP/1.0 200 OK\r\nX-Note: a\r\n\tContent-Length: 2\r\n"
                 "Content-Length: 9\r\n\r\n", 200, "OK", 9, false, ""},
        HeadCase{"a_value_folded_onto_its_own_line",
                 "HTTP/1.0 200 OK\r\nContent-Length:\r\n   40\r\n\r\n", 200, "OK", 40, false, ""},
        HeadCase{"a_folded_location",
                 "HTTP/1.0 302 Found\r\nLocation: /a\r\n\tb\r\n\r\n", 302, "Found", -1, false,
                 "/a b"},
        HeadCase{"the_same_length_twice",
                 "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n", 200, "OK",
                 3, false, ""},
        HeadCase{"identity_is_no_coding",
                 "HTTP/1.0 200 OK\r\nTransfer-Encoding: identity\r\n\r\n", 200, "OK", -1, false,
                 ""},
        HeadCase{"bare_line_feeds_and_no_reason", "HTTP/1.0 204\nLocation: x\n\n", 204, "", -1,
                 false, "x"},
        HeadCase{"a_line_without_colon_and_its_fold_are_skipped",
                 "HTTP/1.0 200 OK\r\nnonsense\r\n Content-Length: 5\r\nContent-Length: 6\r\n\r\n",
                 200, "OK", 6, false, ""},
        HeadCase{"without_the_blank_line", "HTTP/1.0 404 Not Found", 404, "Not Found", -1, false,
                 ""}),
    testnames::PrintedName());

struct RefusedCase {
    const char* name;
    std::string head;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class HeadRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(HeadRefused, IsNoAnswerThisClientReads) {
    EXPECT_THROW(ParseHttpHead(GetParam().head), HttpHeadError);
}

// Refused: another protocol; a status that is not three digits from 100 up; a fold with no header
// above it; two different lengths; a sign; a list; or 9999999999999999999, which is above the
// signed 64-bit maximum of about 9.22e18. The same length given twice is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadRefused,
    ::testing::Values(RefusedCase{"no_http", "FTP/1.0 200 OK\r\n\r\n"},
                      RefusedCase{"four_digits", "HTTP/1.0 2000 OK\r\n\r\n"},
                      RefusedCase{"below_100", "HTTP/1.0 099 Odd\r\n\r\n"},
                      RefusedCase{"not_digits", "HTTP/1.0 2x0 OK\r\n\r\n"},
                      RefusedCase{"no_status", "HTTP/1.0\r\n\r\n"},
                      RefusedCase{"empty", ""},
                      RefusedCase{"a_fold_right_after_the_status_line",
                                  "HTTP/1.0 200 OK\r\n Content-Length: 2\r\n\r\n"},
                      RefusedCase{"two_lengths", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n"
                                                 "Content-Length: 4\r\n\r\n"},
                      RefusedCase{"a_signed_length", "HTTP/1.0 200 OK\r\nContent-Length: -3\r\n\r\n"},
                      RefusedCase{"a_list_of_lengths",
                                  "HTTP/1.0 200 OK\r\nContent-Length: 3, 3\r\n\r\n"},
                      RefusedCase{"a_length_past_every_file",
                                  "HTTP/1.0 200 OK\r\nContent-Length: 9999999999999999999\r\n\r\n"}),
    testnames::PrintedName());

// HasBody is false for 1xx, 204 and 304 even when contentLength says 10. The other statuses carry
// a body even with no length set.
TEST(HttpHead, InterimNoContentAndNotModifiedCarryNoBody) {
    for (const int status : {100, 101, 199, 204, 304}) {
        HttpHead h;
        h.status = status;
        h.contentLength = 10;
        EXPECT_FALSE(h.HasBody()) << status;
    }
    for (const int status : {200, 201, 206, 301, 404, 500}) {
        HttpHead h;
        h.status = status;
        EXPECT_TRUE(h.HasBody()) << status;
    }
}

// 101 switches protocols, so it is not interim; 100, 102, 103 and 199, the top of the range, are.
TEST(HttpHead, OnlyA1xxOtherThanSwitchingProtocolsIsInterim) {
    for (const int status : {100, 102, 103, 199}) {
        HttpHead h;
        h.status = status;
        EXPECT_TRUE(h.IsInterim()) << status;
    }
    for (const int status : {101, 200, 204, 304, 404}) {
        HttpHead h;
        h.status = status;
        EXPECT_FALSE(h.IsInterim()) << status;
    }
}

// length counts the bytes up to and including the empty line that ends the head.
struct EndCase {
    const char* name;
    std::string bytes;
    size_t length;  // npos: the head has not ended yet
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class HeadEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(HeadEnd, IsTheFirstEmptyLineWhateverEndsItsLines) {
    EXPECT_EQ(HttpHeadLength(GetParam().bytes), GetParam().length);
}

// npos as the expected length means the head has not ended yet.
constexpr size_t kNotYet = std::string::npos;

// Worked lengths: HTTP/1.0 200 OK\r\n is 17 bytes, A: b\r\n adds 6 and the empty \r\n adds 2,
// giving 25. With bare line feeds it is 16 + 5 + 1 = 22. Line ends may mix: \n then \r\n, or \r\n
// then \n, both give 24. A line holding \r\r\n is not empty, so the head runs on to 28. A final \r
// with its \n still to come ends nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadEnd,
    ::testing::Values(
        EndCase{"carriage_returns", "HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody\n\n", 25},
        EndCase{"bare_line_feeds", "HTTP/1.0 200 OK\nA: b\n\nbody\r\n\r\n", 22},
        EndCase{"a_bare_line_end_then_an_empty_line_with_a_carriage_return",
                "HTTP/1.0 200 OK\r\nA: b\n\r\nbody", 24},
        EndCase{"a_full_line_end_then_a_bare_empty_line", "HTTP/1.0 200 OK\r\nA: b\r\n\nbody",
                24},
        EndCase{"the_status_line_alone", "HTTP/1.0 204 No Content\n\r\n", 26},
        EndCase{"a_line_of_a_lone_carriage_return_ends_nothing",
                "HTTP/1.0 200 OK\r\n\r\r\nA: b\r\n\r\n", 28},
        EndCase{"the_last_line_feed_still_to_come", "HTTP/1.0 200 OK\r\nA: b\n\r", kNotYet},
        EndCase{"no_empty_line", "HTTP/1.0 200 OK\r\nA: b\r\n", kNotYet},
        EndCase{"nothing", "", kNotYet}),
    testnames::PrintedName());

// Empty lines inside the body that follows are never taken for the end of the head.
TEST(HttpHead, EndsAtTheFirstBlankLineOfEitherKind) {
    EXPECT_EQ(HttpHeadLength("HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody\r\n\r\n"), 25u);
    EXPECT_EQ(HttpHeadLength("HTTP/1.0 200 OK\nA: b\n\nbody\r\n\r\n"), 22u);
    EXPECT_EQ(HttpHeadLength("HTTP/1.0 200 OK\r\nA: b\r\n"), std::string::npos);
    EXPECT_EQ(HttpHeadLength(""), std::string::npos);
}

}  // namespace
