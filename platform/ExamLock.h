#pragma once
// The exam lock: set while a test runs and cleared afterwards, for the whole
// process. Parts of the program that must behave differently during a test
// (no screen saver, no switching away) ask it.

void SetExamLock(bool on);
bool ExamLockActive();
