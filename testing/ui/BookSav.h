#pragma once
// The textbook builder: turns a downloaded textbook package into a program of
// its own, made from the viewer template "book.dll" that lies next to the
// testing module, and starts it. The temp path and unique temp names come from
// platform/TempFiles.h (TempPath, TempFileName).

#include <QStringList>

#include <string>

// The files next to the testing module the builder reads.
inline constexpr const char* kBookTemplateFile = "book.dll";
inline constexpr const char* kReportLibraryCopyFile = "lumbra.dll";
inline constexpr const char* kTestingModuleCopyFile = "veskor.dll";

// Writes target = the viewer template of programFolder carrying packageFile as
// its "BOOK" resource and, with withTesting, the report library and the
// testing module as "LUMBRA" and "VESKOR". Each block of files gives up on its
// first file that does not read, without a message (the failure is logged),
// and the next block runs all the same; what was read is written in one copy
// of the template, a working copy that is not synced. Without the template the
// target is left an empty file; a failed write shows "Ошибка при создании
// исполняемого файла." and leaves it empty too. programFolder ends with '/'.
// With withTesting and no readable testing module ("veskor.dll") the builder
// says so, builds nothing, leaves the target as it was and returns false: the
// textbook's tests could not run. Otherwise true.
bool BuildBookExe(const std::string& target, const std::string& packageFile, bool withTesting,
                  const std::string& programFolder);

// Saves the package to a new temp file, builds a program from it with testing,
// adds both files to tempFiles (package first) and starts the program without
// waiting, unless the builder refused it. A program that does not start gives
// no message (it is logged).
// Returns the program's file name; "" when not even the temp names could be had.
std::string OpenTextbookPackage(const std::string& package, const std::string& programFolder,
                                QStringList& tempFiles);
