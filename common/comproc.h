#pragma once
// Credential scrambling, the administrator check and the test-data descramblers.

#include "common/comtypes.h"

#include <string>

// The program's fixed keys. Each is defined once (comproc.cpp) and shared with
// the writers of scrambled data (test fixtures, the demo builder).
extern const char kCredentialKey[21];          // 20 printable characters
extern const unsigned char kTestDataKey[107];  // the test-data key
extern const unsigned char kPackageMask;       // the one-byte package mask

std::string ScrambleCredential(const std::string& text);
std::string DescrambleCredential(const std::string& form);
// True when "user.cfg" or "pass.cfg" in programDir holds a non-empty credential.
bool AdminProtected(const std::string& programDir);
// Descrambles source from its position to its end onto destination.
void DecodeStream(TStream& source, TStream& destination);
// The inverse of DecodeStream with the given first byte (for writers of fixtures).
void EncodeStream(TStream& source, TStream& destination, unsigned char b0);
void UnscrambleTestPackage(TStream& source, TStream& destination);
