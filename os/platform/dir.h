// Directory search, directory creation and tree removal, with links never
// followed inside trees that others can write to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace osplat {

// One entry of a search, in the terms every back end can give.
struct DirEntry {
    std::string name;
    uint64_t u64Size = 0;
    bool bDirectory = false;
    bool bSystem = false;
    bool bReadOnly = false;
    bool bLink = false;           // symbolic link, junction or mount point
    uint64_t u64AccessTime = 0;   // 100 ns units since 1601-01-01 UTC
    uint64_t u64WriteTime = 0;
};

struct DirSearch;

// What a search reports of each entry: everything above, or only the name
// and whether it is a directory or a link, which a listing gives without
// reading each entry's attributes (the other fields are then left zero).
enum class DirDetail { Full, Names };

// Starts a search for a file, a directory, or a pattern with '*' and '?' in
// its last component (matched without regard to case). Returns null with the
// last-error word set when nothing matches.
DirSearch* DirSearchOpen(const char* a_szPattern, DirEntry* a_pentry, DirDetail a_detail = DirDetail::Full);
// The next match; false at the end.
bool DirSearchNext(DirSearch* a_psearch, DirEntry* a_pentry);
void DirSearchClose(DirSearch* a_psearch);

// Why a tree removal stopped.
enum class TreeFailure { None, RemoveDirectory, DeleteFile, SystemFile };

// Called before each entry below the top is removed (for the caller's log).
using TreeVisit = void (*)(void* a_pvContext, const char* a_szPath, bool a_bDirectory);

// Removes everything below a directory and then the directory itself. A link
// (at the top or anywhere below) is removed as a link: its target is never
// entered. Read-only entries are made writable first. Stops at the first
// failure, reporting its path and kind. a_pvecRemoved, when given, receives
// the path of each folder this call removed, in the order removed (the top
// last).
bool RemoveTree(const char* a_szPath, TreeVisit a_visit, void* a_pvContext, std::string* a_pstrFailedPath,
                TreeFailure* a_pfailure, std::vector<std::string>* a_pvecRemoved = nullptr);

// Creates every missing directory of a path, from the root down, each with the
// given security attributes (null: the system default). An existing link is
// only followed where no other account could have planted it. a_sizeRoot
// leading characters (drive, network share, leading separators) are taken as
// they are. On failure the last-error word says why. a_pvecMade, when given,
// receives the path of each folder made, the top one first (also when a
// failure part way stops the walk).
bool CreateDirectories(const char* a_szPath, size_t a_sizeRoot, const void* a_pvSecurityAttributes,
                       std::vector<std::string>* a_pvecMade = nullptr);

}  // namespace osplat
