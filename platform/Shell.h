#pragma once
// Starting programs, opening documents and loading libraries. Paths are local
// 8-bit (UTF-8) file names.

#include <functional>
#include <string>
#include <vector>

struct ShellRequest {
    enum Kind { Program, Document, Address } kind = Program;
    std::string path;
    std::vector<std::string> args;
    std::string workDir;
};
using ShellResponder = std::function<bool(const ShellRequest&)>;

// Tests install a responder that records requests instead of starting
// anything (an empty one restores the real shell); returns the one replaced.
ShellResponder SetShellResponder(ShellResponder responder);

// Starts program (its run bit set first) in workDir (the program's folder
// when empty), in a session of its own, and does not wait: the program is
// reaped when it ends. False when it could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args = {},
                  const std::string& workDir = {});
// Opens a document with the desktop's default application for its type.
bool OpenDocument(const std::string& path);
// Opens an address ("http://...", "mailto:...") with the desktop's program for
// its scheme: the browser, the mail program. The text is UTF-8 and is never
// taken for a file name; one without a scheme is refused (false), as is one
// the desktop cannot open.
bool OpenAddress(const std::string& url);

// A shared library loaded by its path (a plain name is looked for in the
// running program's folder only), with C symbols resolved by name.
class SharedLibrary {
public:
    SharedLibrary() = default;
    explicit SharedLibrary(const std::string& path) { Load(path); }
    ~SharedLibrary() { Unload(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    // nullptr when not loaded or the symbol is missing.
    void* Resolve(const char* symbol) const;
    template <class Fn>
    Fn ResolveAs(const char* symbol) const {
        return reinterpret_cast<Fn>(Resolve(symbol));
    }
    const std::string& ErrorString() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};
