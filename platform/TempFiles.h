#pragma once
// The temp folder of a run and unique temp file names. Paths are local 8-bit
// (UTF-8) file names; folders end with '/'.
//
// Every run works in a private folder of its own (owner-only rights) made under
// the shared temp folder, so that two runs, or two users, never meet on a file
// name and no one else can plant a file that the run later reads or starts. A
// program started by a run takes the same folder over through
// kRunFolderVariable; the folder goes, with everything in it, when the last
// process that uses it lets it go (at exit at the latest).

#include <string>
#include <string_view>
#include <vector>

// Names the run folder to the programs a run starts.
inline constexpr const char* kRunFolderVariable = "QUORVEL_RUN_FOLDER";

// $TMPDIR, else /tmp, when it is a writable folder; "" when neither is. The
// run folders are made here.
std::string SystemTempPath();
// The user's temp folders that outlive the run, in the order a file that must
// outlive it tries them: $TMPDIR, then /tmp (each when it is a writable
// folder, /tmp once), so that a $TMPDIR that does not take the file is not the
// end of it.
std::vector<std::string> UserTempFolders();
// The private folder of this run: the one named by kRunFolderVariable when it
// is sound (a folder right under SystemTempPath(), not a link, owned by this
// user, closed to everyone else), else a new one. "" when none can be made.
std::string TempPath();
// TempPath(), or the running program's folder when there is none.
std::string TempFolder();
// The folder of the running program's file.
std::string ProgramFolder();
// A new unique file in the temp folder, named "~" + random part + extension
// (".doc", ".qbx"...). The file is created empty so that no one else can take
// the name; the caller writes it and deletes it later. Path separators in the
// extension are replaced, so the file always lies in the temp folder. Throws
// StreamError when no file can be created.
std::string TempFileName(std::string_view extension);
// The same in the shared temp folder (SystemTempPath()), for a file handed to
// another application, which may read it after this run has ended and its
// folder is gone. The random name is taken exclusively with owner-only rights,
// so no one can have planted the file.
std::string LastingTempFileName(std::string_view extension);

// A folder of the user's that outlives every run ($XDG_DATA_HOME, else
// ~/.local/share, + "/quorvel/kept-results/"): a result that reached none of its
// stores is kept there, where the removal of the run folder cannot take it. The
// writer makes it, owner-only, when it first keeps a result; "" without a home.
std::string KeptResultsFolder();

// Removes the run folders, right under SystemTempPath(), that runs of this
// user left behind when they were killed: folders of the run folders' name,
// not links, owned by this user and closed to others, unchanged for a minute,
// that no process uses (none holds their lock). Returns how many went.
int RemoveStaleRunFolders();

// True when path lies in this run's folder (as the programs a textbook
// carries do), which goes when the run ends: no place to keep anything.
bool InsideRunFolder(const std::string& path);

// Lets go of the run folder: it is removed with its contents unless another
// process still uses it (that one removes it when it lets go). The next
// TempPath() makes a new one. Runs by itself at exit.
void ReleaseRunFolder();
// True when a process other than this one uses the run folder (a program this
// run started and that still runs).
bool RunFolderUsedByOthers();

// Keeps the run folder for a program about to be started: the lock taken here
// is inherited by the program, so the folder cannot go between the start and
// the moment the program takes the folder over itself. Create it just before
// the start; it lets go of this process's share when destroyed.
class RunFolderHandOver {
public:
    RunFolderHandOver();
    ~RunFolderHandOver();
    RunFolderHandOver(const RunFolderHandOver&) = delete;
    RunFolderHandOver& operator=(const RunFolderHandOver&) = delete;

private:
    int fd_ = -1;
};
