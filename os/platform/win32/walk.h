// Paths in trees that other accounts can write to, on Windows. Below the
// machine folder (or the path's root when it lies elsewhere) every component
// is opened from the handle of its parent with FILE_OPEN_REPARSE_POINT, so a
// junction or link planted in the middle of a path is met as itself and
// refused, never followed. What is opened is checked on its handle (a disk
// file or folder, not a reparse point, the same entry the folder lists)
// before anything reads, writes, truncates, deletes or secures it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace osplat {

// What the last component must be.
enum class WalkKind { File, Directory, Either };

// The parent folder of a path's last component, held open for listing and
// opening below it, and that component's name. INVALID_HANDLE_VALUE with the
// last-error word set when a component is missing, is not a plain folder or
// is a reparse point (access denied).
HANDLE WalkToParent(const std::wstring& a_path, std::wstring* a_plast);

// Opens a_name below the held folder. a_dwCreation is CreateFileW's word
// (CREATE_ALWAYS truncates only after the checks); a_dwFlags may hold
// FILE_FLAG_DELETE_ON_CLOSE, FILE_FLAG_SEQUENTIAL_SCAN and attributes for a
// new file; a_psd is the descriptor of a new entry (null: inherited).
// An existing entry is refused when it is a reparse point, not a disk entry,
// not of the kind asked, or not the entry the folder lists under that name
// (swapped between the look and the open). The last-error word is
// ERROR_ALREADY_EXISTS when an existing file was opened, as CreateFileW says.
HANDLE WalkOpenAt(HANDLE a_hParent, const std::wstring& a_name, DWORD a_dwAccess, DWORD a_dwShare, DWORD a_dwCreation,
                  DWORD a_dwFlags, WalkKind a_kind, void* a_psd = nullptr, bool* a_pbCreated = nullptr);

// The whole path in one call: WalkToParent then WalkOpenAt.
HANDLE WalkOpen(const std::wstring& a_path, DWORD a_dwAccess, DWORD a_dwShare, DWORD a_dwCreation, DWORD a_dwFlags,
                WalkKind a_kind, void* a_psd = nullptr, bool* a_pbCreated = nullptr);

// How the folder lists a_name: its attributes and file id. False when it is
// not there (ERROR_FILE_NOT_FOUND).
bool WalkLook(HANDLE a_hFolder, const std::wstring& a_name, DWORD* a_pdwAttributes, LONGLONG* a_pllId);

// The names a held folder lists, "." and ".." left out.
bool WalkList(HANDLE a_hFolder, std::vector<std::wstring>* a_pnames);

// Opens the reparse point a_name below the held folder as itself, for
// deleting it. Refused (access denied) where the system follows it instead
// of opening it (Wine shows Unix links only in listings).
HANDLE WalkOpenLink(HANDLE a_hParent, const std::wstring& a_name);

// Deletes the entry open on the handle (opened with DELETE access), marking
// it read-write first.
bool DeleteByHandle(HANDLE a_h);

// Whether the folder's access list lets an account other than its owner,
// SYSTEM, the administrators or ourselves add or replace entries.
bool FolderOpenToOthers(HANDLE a_hFolder);

// Whether the entry open on the handle (with READ_CONTROL) belongs to us,
// SYSTEM or the administrators.
bool OwnedByTrusted(HANDLE a_h);

// The system's error word for an NT status.
DWORD ErrorFromStatus(LONG a_status);

}  // namespace osplat
