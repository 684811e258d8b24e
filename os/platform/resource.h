// Raw-data resources of modules: reading them by name, listing their names,
// a module file's version, the system's resource update, and replacing a
// file by a rewritten copy.
//
// Windows: the PE resources of the module (type RT_RCDATA), the version
// resource, and Begin/Update/EndUpdateResource.
// Linux: a module's resources are the blobs of the appended resource table
// on its file (restable.h); the running program's are those of its own
// executable. The file version is the blob "FILEVERSION" holding one to four
// dotted decimal numbers ("1.2.3.4", each at most 65535, missing ones 0).
// There is no system resource update: callers write the appended table.
#pragma once
#include <cstdint>

namespace osplat {

struct ResModule;

// The running program's module; null when it cannot be read (last error set).
ResModule* ResOpenSelf();

// Another module file, read as data: none of its code is loaded or run.
// Null when it cannot be opened (last error set). Linux: a file whose
// trailer is tagged but corrupt is refused (error 13, invalid data).
ResModule* ResOpenFile(const char* a_szPath);

// Releases the module and every resource read from it.
void ResClose(ResModule* a_presmodule);

// Which step of a resource read failed.
enum class ResStep { None, Find, Load, Lock };

// Finds a raw-data resource by name (ignoring case) and gives its bytes,
// valid until ResClose. "#n" names a resource by number (Windows).
bool ResFind(ResModule* a_presmodule, const char* a_szName, const void** a_ppvData, uint32_t* a_pu32Size,
             ResStep* a_presstep);

// Calls a_pfnName for each raw-data resource name in the module's order,
// until it returns false; resources known by number come as "#n". False
// when the module has no raw-data resources.
using ResNameCallback = bool (*)(const char* a_szName, void* a_pvContext);
bool ResEnumNames(ResModule* a_presmodule, ResNameCallback a_pfnName, void* a_pvContext);

// The two 32-bit file version numbers of a module file (null: the running
// program's executable). False without version information.
bool ResFileVersion(const char* a_szPath, uint32_t* a_pu32High, uint32_t* a_pu32Low);

// True when the system can write resources into a module file.
bool ResSystemUpdateAvailable();

// Puts a_u32Size bytes under the name as a raw-data resource of the neutral
// language (null data and size 0 remove it), keeping the file's other
// resources. On failure *a_presupdatestep tells which phase failed.
enum class ResUpdateStep { None, Begin, Update, End };
bool ResSystemUpdate(const char* a_szFile, const char* a_szName, const void* a_pvData, uint32_t a_u32Size,
                     ResUpdateStep* a_presupdatestep);

// Replaces a_szTarget by a_szTemp in one step (the rename of a rewritten
// copy), keeping the target's permission bits.
bool ResReplaceFile(const char* a_szTemp, const char* a_szTarget);

}  // namespace osplat
