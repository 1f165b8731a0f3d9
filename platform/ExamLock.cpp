/*
 * Holds the process-wide exam lock in one atomic flag, starting cleared.
 */
#include "platform/ExamLock.h"

#include <atomic>

namespace {
std::atomic<bool> examLock{false};
}

void SetExamLock(bool on) { examLock = on; }

bool ExamLockActive() { return examLock; }
