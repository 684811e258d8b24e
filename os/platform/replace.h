// Writing a whole file that a service keeps without ever leaving it cut:
// the new bytes go to a new file beside it, which is flushed and then takes
// the old name in one step. A failure or a crash at any point leaves either
// the old file whole or the new one whole.
#pragma once
#include <cstddef>
#include <string>

namespace osplat {

struct FileObject;

// Makes a new file beside a_szTarget (the same folder, a unique name, created
// new: never a name already there nor a link), open for writing alone, and
// gives its name in *a_pstrTemp. Refused when the target is there but is not
// a plain file or is not writable by us. Null with the last error.
FileObject* ReplaceBegin(const char* a_szTarget, std::string* a_pstrTemp);
// Gives the flushed and closed file a_szTemp the name a_szTarget in one step,
// with the mode, owner (where we may set it) and access list of the file it
// replaces. False leaves a_szTarget as it was; a_szTemp is then still there
// for ReplaceAbandon.
bool ReplaceCommit(const char* a_szTemp, const char* a_szTarget);
// Removes a file made by ReplaceBegin.
bool ReplaceAbandon(const char* a_szTemp);

// The whole sequence for bytes in memory. False leaves a_szTarget as it was
// and no temporary behind, with the last error of the step that failed.
bool ReplaceWhole(const char* a_szTarget, const void* a_pvData, size_t a_cbData);

}  // namespace osplat
