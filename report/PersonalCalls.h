#pragma once
// What the two entry points of the library do. Arguments are zero-terminated
// code-page-1251 strings that the caller owns (null reads as empty): they are
// copied at once and no pointer is kept, and nothing is kept between calls.
// Neither lets an exception out.

// Shows the report of workFolder + "oneres.bin" modally; the layout file names the
// reference rows.
void ExecutePersonalCall(const char* workFolder, const char* layoutFile);
// Writes the extended protocol of resultFile to outRtfFile and shows nothing.
void GetRtfPersonalCall(const char* workFolder, const char* resultFile, const char* outRtfFile,
                        const char* layoutFile);
