// Opening a path in a tree that others can write to, on Windows: every
// component is opened from its parent's handle and a reparse point
// (junction, symbolic link) anywhere on the way is refused, and so is
// anything that is not a disk file (a pipe, a device) or, when a directory
// is meant, not a directory. Truncation happens only after those checks, so
// a refused open changes nothing.
#pragma once
#include <windows.h>

#include <string>

#include "os/platform/win32/walk.h"

namespace osplat {

inline HANDLE OpenNoReparse(const std::wstring& a_path, DWORD a_dwAccess, DWORD a_dwShare, DWORD a_dwCreation,
                            DWORD a_dwFlags, bool a_bDirectory, bool* a_pbCreated = nullptr) {
    return WalkOpen(a_path, a_dwAccess, a_dwShare, a_dwCreation, a_dwFlags,
                    a_bDirectory ? WalkKind::Directory : WalkKind::File, nullptr, a_pbCreated);
}

}  // namespace osplat
