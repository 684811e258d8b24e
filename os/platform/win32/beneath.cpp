// Staying below a destination on Windows: each existing component is opened
// as itself (FILE_FLAG_OPEN_REPARSE_POINT) and refused when it is a reparse
// point (symbolic link, junction, mount point) or not a disk entry.
#include "os/platform/beneath.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>

#include "os/platform/win32/wide.h"

namespace osplat {

bool StaysBeneath(const char* a_szRoot, const char* a_szRelative) {
    std::string path(a_szRoot);
    std::string relative(a_szRelative);
    size_t at = 0;
    while (at <= relative.size()) {
        size_t end = relative.find('\\', at);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        path += '\\';
        path += part;
        HANDLE h = ::CreateFileW(Wide(path.c_str()).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD error = ::GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        }
        BY_HANDLE_FILE_INFORMATION info;
        bool plain = ::GetFileInformationByHandle(h, &info) != 0 && ::GetFileType(h) == FILE_TYPE_DISK &&
                     !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        ::CloseHandle(h);
        if (!plain) return false;
    }
    return true;
}

bool NameReadOtherwise(const char* a_szComponent, unsigned a_uLength) {
    if (a_uLength == 0) return false;
    char last = a_szComponent[a_uLength - 1];
    if (last == '.' || last == ' ') return true;
    for (unsigned i = 0; i < a_uLength; i++) {
        unsigned char c = static_cast<unsigned char>(a_szComponent[i]);
        if (c < 32 || std::strchr("<>:\"|?*/", c)) return true;
    }
    // Device names, with or without an extension.
    std::string base(a_szComponent, a_uLength);
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : kDevices)
        if (base == device) return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

}  // namespace osplat
