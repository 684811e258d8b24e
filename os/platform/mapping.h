// Files mapped into memory and memory shared between processes: a file
// opened for mapping, a section over it (or over the paging file), views of
// a section, and sections handed from one process to another.
#pragma once
#include <cstdint>

namespace osplat {

struct MapFile;
struct MapSection;

enum class MapOpen {
    CreateAlways,  // create, emptying a file already there
    Temporary,     // as CreateAlways, and removed when its last handle closes
    OpenExisting,  // the file must exist
    OpenAlways     // open, creating it when missing
};

// Opens a regular file without following a link at its end (a link, a
// directory, a device or a pipe is refused with 5). Read-only opens share
// reading; the others share everything. *a_pbExisted: the file was there.
MapFile* MapFileOpen(const char* a_szPath, MapOpen a_open, bool a_bReadOnly, bool a_bSequential, bool* a_pbExisted);
bool MapFileClose(MapFile* a_pfile);
bool MapFileSize(MapFile* a_pfile, uint64_t* a_pu64Size);
// Ends the file at that length.
bool MapFileSetSize(MapFile* a_pfile, uint64_t a_u64Size);
bool MapFileFlush(MapFile* a_pfile);
// An exclusive lock on a byte range for this handle; a_bWait waits for
// other holders (Windows: ten seconds at most, then 1460, time-out). A
// holder's death frees its locks.
bool MapFileLock(MapFile* a_pfile, uint64_t a_u64Offset, uint64_t a_u64Length, bool a_bWait);
bool MapFileUnlock(MapFile* a_pfile, uint64_t a_u64Offset, uint64_t a_u64Length);

// A section of a_u64Size bytes over the file, or over the paging file when
// a_pfile is null. A writable file section longer than its file grows it.
MapSection* MapSectionCreate(MapFile* a_pfile, uint64_t a_u64Size, bool a_bReadOnly, bool a_bCopyOnWrite);
bool MapSectionClose(MapSection* a_psection);
// The value that names the section to another process (the handle, or on
// Linux the descriptor), for the link document.
uint64_t MapSectionToken(MapSection* a_psection);
// The section another process names by its id and token, with the access
// asked; null when it cannot be reached or is not a section of this layer.
// a_pdocument: the file that named it, whose owner must be that process's
// account (checked where an account could plant such a file).
MapSection* MapSectionFromProcess(uint64_t a_u64Pid, uint64_t a_u64Token, bool a_bReadOnly, bool a_bCopyOnWrite,
                                  MapFile* a_pdocument = nullptr);
// The section's real size in bytes (a section handed over may be smaller
// than its link document says).
bool MapSectionSize(MapSection* a_psection, uint64_t* a_pu64Size);

// Maps a_u64Size bytes from a_u64Offset, a multiple of the granularity.
// Null with the last-error word set.
void* MapViewCreate(MapSection* a_psection, uint64_t a_u64Offset, uint64_t a_u64Size, bool a_bReadOnly,
                    bool a_bCopyOnWrite);
// a_u64Size is what was mapped (Windows unmaps the whole view anyway).
bool MapViewRelease(void* a_pvBase, uint64_t a_u64Size);
// Writes the view's changed pages from a_pvAddress on (0 bytes: to the end
// of the view) to the file.
bool MapViewFlush(void* a_pvAddress, uint64_t a_u64Size);
// Copies between a view and private memory. Linux lets anyone who may write a
// file cut it under our mapping: false (last error 1006) when the bytes are
// gone, where touching them directly would end the process.
bool MapViewCopy(void* a_pvTo, const void* a_pvFrom, uint64_t a_u64Size);

}  // namespace osplat
