// Security descriptors made from SDDL text, security-attribute records and
// their application to directories.
#pragma once
#include <cstdint>
#include <string>

namespace osplat {

// Laid out as the Win32 SECURITY_ATTRIBUTES record.
struct SecurityAttributes {
    uint32_t nLength;
    void* lpSecurityDescriptor;
    int32_t bInheritHandle;
};

// Builds a descriptor from its text; false when the text is refused.
bool SecurityDescriptorFromText(const char* a_szText, void** a_ppvDescriptor);
void SecurityDescriptorFree(void* a_pvDescriptor);
// Applies the descriptor's access list (and, when asked, its integrity label)
// to an existing directory (never a file or a link) without following a
// planted link.
bool SecurityApplyToPath(const char* a_szPath, const void* a_pvDescriptor, bool a_bLabel);
// Makes an existing folder, met through the walk as a plain folder (never a
// link, a file or what a link leads to), the machine's: when its owner is
// another account, the owner becomes the administrators (Windows) or root
// (Linux) where this run may do that. False otherwise (access denied when
// another account's folder may not be taken), the folder left as it was.
bool SecurityTakeFolder(const char* a_szPath);
// True when applying templates depends on the Windows version (the Windows
// back end); the Linux form works on every kernel.
bool SecurityDependsOnOsVersion();
// Drops one reference to a loaded system module (Windows); nothing elsewhere.
void ReleaseModuleReference(const char* a_szModule);

// A readable description of a directory's access rights, for checks: the
// access list as SDDL on Windows; "mode:0777 access:... default:..." on Linux.
std::string SecurityDescribe(const char* a_szPath);

}  // namespace osplat
