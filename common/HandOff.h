#pragma once
// The names the textbook viewer, the testing module and the report library agree
// on across process boundaries: the resources the viewer writes into its copy of
// the testing module before starting it, the resources the viewer carries, the
// registry keys and values both sides read and write, and the files they leave
// for each other in the temp folder. A name changed on one side alone would break
// the hand-off without a compiler error, so every side takes its names from here.

#include <string>
#include <string_view>

namespace handoff {

// ---- Resources of the testing module (RCDATA), written by the viewer ---------

// The test streams are "TEST1".."TEST15"; the viewer writes the first only.
inline constexpr int kFirstTestResource = 1;
inline constexpr int kLastTestResource = 15;
inline std::string TestResourceName(int n) { return "TEST" + std::to_string(n); }
inline constexpr const char* kHandedTestResource = "TEST1";
// int32 byte count, then the book title's bytes: the key of the stored results.
inline constexpr const char* kBookNameResource = "BOOKNAME";
// A sign-in layout, saved next to the testing module as kRegistrationLayoutFile.
inline constexpr const char* kBookCfgResource = "BOOKCFG";
// Examinee records, saved next to the testing module as kExamineesFile.
inline constexpr const char* kBookUserResource = "BOOKUSER";

// ---- Resources the viewer carries (RCDATA) and their files in the temp folder -

inline constexpr const char* kBookResource = "BOOK";
inline constexpr const char* kAboutResource = "ABOUT";
inline constexpr const char* kAboutFile = "about.dll";
inline constexpr const char* kReportLibraryResource = "LUMBRA";
inline constexpr const char* kReportLibraryFile = "lumbra.dll";
inline constexpr const char* kBzip2LibraryResource = "LIBBZ2";
inline constexpr const char* kBzip2LibraryFile = "libbz2.dll";
inline constexpr const char* kTestingModuleResource = "VESKOR";
inline constexpr const char* kTestingModuleFile = "veskor.exe";

// ---- Files the testing module writes beside itself or into the temp folder ----

inline constexpr const char* kRegistrationLayoutFile = "spr.cf2";
inline constexpr const char* kExamineesFile = "users21.dat";
// The one-result file the report library shows.
inline constexpr const char* kPersonalResultFile = "oneres.bin";
// The local results base; the viewer creates it empty in the temp folder.
inline constexpr const char* kResultBaseFile = "veskor.dt3";
inline constexpr const char* kResultBaseQuestionsFile = "questions.dat";
inline constexpr const char* kResultBaseGroupsFile = "groups.dat";
inline constexpr const char* kRemoteLayoutFile = "rcfg.cf2";
inline constexpr const char* kUploadBodyFile = "result.bin";

// ---- The report library's entry point ---------------------------------------

inline constexpr const char* kReportEntryPoint = "ExecutePersonal";

// ---- Registry (the current user's hive) -------------------------------------

// The testing module's own settings.
inline constexpr const char* kRemoteModuleKey = "Software\\Quorvel\\RemoteModule";

// A textbook's key: its stored credit-mode results (written by the testing
// module, read and cut by the viewer) and the viewer's settings of that book.
inline constexpr const char* kBookKeyPrefix = "\\Software\\Quorvel\\EBook\\";
inline std::string BookKey(std::string_view title) {
    return kBookKeyPrefix + std::string(title);
}

// Integer: the number of records in kResultBufferValue.
inline constexpr const char* kResultCntValue = "ResultCnt";
// Integer: the byte size of kResultBufferValue that belongs to the records.
inline constexpr const char* kResultLengthValue = "ResultLength";
// Binary: the records back to back, each after an int32 length.
inline constexpr const char* kResultBufferValue = "ResultBuffer";

}  // namespace handoff
