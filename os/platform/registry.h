// Registry values. Windows: the real registry. Linux: a file tree with one
// folder per key and one file per value holding its bytes, under
// /etc/zrn/registry (machine) and $HOME/.config/zrn/registry (user);
// "ZRN_REGISTRYDIR" moves both roots to its "machine" and "user" folders.
// Key names are matched ignoring case; the default value of a key is the
// file "(Default)".
#pragma once
#include <cstddef>
#include <cstdint>

namespace osplat {

enum class RegistryHive { LocalMachine = 1, CurrentUser = 2 };

// The key path uses '\\' between keys; a null value name reads the key's
// default value. Text values come back as UTF-8 with their terminator, other
// values as their bytes. On failure the Windows error code is returned in
// *a_pu32Error (2 not found, 234 more data).
bool RegistryOpenKey(RegistryHive a_hive, const char* a_szKeyPath, uint32_t* a_pu32Error);
bool RegistryReadValue(RegistryHive a_hive, const char* a_szKeyPath, const char* a_szValueName, void* a_pvBuffer,
                       size_t a_sizeBuffer, size_t* a_psizeRead, uint32_t* a_pu32Error);

// Writes a text value, creating the keys on the way (for setting up tests and
// installers).
bool RegistryWriteString(RegistryHive a_hive, const char* a_szKeyPath, const char* a_szValueName,
                         const char* a_szValue);

}  // namespace osplat
