// File systems other than the one a test runs on, made by refusing the
// file writer's system calls as they do: for tests, and for the stand-ins'
// programs that tests run. KESTWICK_TEST_FILES=networked makes a whole run
// write as on a shared network folder.
#pragma once

#include "base/FileCalls.h"

namespace kestwick::sim {

enum class FileSystem {
    Local,                  // every call as the system makes it
    WithoutUnnamedFiles,    // no O_TMPFILE (vfat, older kernels)
    WithoutLinkCapability,  // unnamed files linked only through /proc
    Networked,              // no O_TMPFILE and no RENAME_NOREPLACE (NFS, CIFS)
};

// The error number with which the file system refuses the call, 0 when it
// makes it.
int Refusal(FileSystem kind, files::Call call);

// The file system KESTWICK_TEST_FILES names ("networked"), Local without it.
FileSystem TestFileSystem();

// Installs, for the whole process, hooks that make the writer's calls as
// TestFileSystem would; without KESTWICK_TEST_FILES nothing is installed.
void FollowTestFileSystem();

}  // namespace kestwick::sim
