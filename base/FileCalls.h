// The system calls through which files are written and given their names,
// with a seam for tests: hooks installed for the process can fail any of
// them with an error number, as another file system, a full disk or a lost
// write would. Nothing is installed in production; each call then costs
// the load of a null pointer.
#pragma once

namespace kestwick::files {

enum class Call {
    OpenUnnamed,  // a file without a name in a folder (O_TMPFILE)
    OpenNamed,    // a new temporary file beside the target
    Write,
    Fsync,
    Fchmod,           // the old file's permissions onto the new one
    LinkOpenFile,     // a name for an unnamed file from its descriptor
    LinkByName,       // a name through /proc, or a second name of a named file
    RenameNoReplace,  // renameat2 with RENAME_NOREPLACE
    Rename,
    Unlink,
};

struct CallHooks {
    // The error number that fails the call, or 0 to make it.
    int (*failure)(Call call, void* context) = nullptr;
    void* context = nullptr;
};

// Installs hooks for the whole process (nullptr: none) and returns the
// ones installed before. For tests: the hooks must outlive their use.
const CallHooks* InstallCallHooks(const CallHooks* hooks) noexcept;

}  // namespace kestwick::files
