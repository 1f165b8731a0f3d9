#pragma once
// One running instance per name: a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR, else the temp folder), locked for the life of the process.
// The system drops the lock when the process ends in any way, a kill included.

#include <string>

// Takes the named lock; false when another process holds it. Taking a name
// this process already holds returns true.
bool AcquireInstanceLock(const std::string& name);
// Lets the named lock go (the next process may take it).
void ReleaseInstanceLock(const std::string& name);
// True, after showing "СТ "Quorvel" Тестирование уже запущено.", when another
// instance holds the name; false when this process now holds it. Needs the
// QApplication to exist.
bool CheckAlreadyRunning(const std::string& name);
