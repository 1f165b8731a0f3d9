#pragma once
// The end of a run when the session ends. Logout and shutdown end programs
// with SIGTERM or SIGHUP; the default action would leave the run folder behind
// with what the run downloaded and wrote.

// Call once the application object exists. Removes the run folders that
// earlier runs of this user left behind (RemoveStaleRunFolders), and from now
// on SIGTERM and SIGHUP make every event loop quit without asking the windows:
// main returns and the program lets go of its windows and its run folder as
// after a normal end. The handler only wakes the event loop; the work is done
// there.
void EndRunCleanly();
