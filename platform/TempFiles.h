#pragma once
// The user's temp folder and unique temp file names. Paths are local 8-bit
// (UTF-8) file names; folders end with '/'.

#include <string>
#include <string_view>

// $TMPDIR, else /tmp, when it is a writable folder; "" when neither is.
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
