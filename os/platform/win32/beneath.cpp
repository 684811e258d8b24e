// Staying below a destination on Windows: the destination walked from a
// trusted start, each existing component then opened below its folder's
// handle and refused when its listing or handle shows a reparse point
// (symbolic link, junction, mount point) or it is not a disk entry.
#include "os/platform/beneath.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>

#include "os/platform/win32/walk.h"
#include "os/platform/win32/wide.h"

namespace osplat {

namespace {
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
}  // namespace

bool StaysBeneath(const char* a_szRoot, const char* a_szRelative) {
    // The destination is reached by the walk and each existing component is
    // opened from its folder's handle: a link shows in its folder's listing
    // even where the system follows it on open (Wine), and a component
    // swapped between the look and the open is refused by its file id.
    HANDLE folder = WalkOpen(Wide(a_szRoot), FILE_LIST_DIRECTORY | FILE_TRAVERSE, kShareAll, OPEN_EXISTING, 0,
                             WalkKind::Directory);
    if (folder == INVALID_HANDLE_VALUE) return false;
    std::string relative(a_szRelative);
    bool ok = true;
    size_t at = 0;
    while (ok && at <= relative.size()) {
        size_t end = relative.find('\\', at);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        std::wstring name = Wide(part.c_str());
        DWORD attributes = 0;
        LONGLONG id = 0;
        if (!WalkLook(folder, name, &attributes, &id)) break;  // what is made from here on is ours
        bool last = at > relative.size();
        HANDLE next = WalkOpenAt(folder, name, last ? FILE_READ_ATTRIBUTES : FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                 kShareAll, OPEN_EXISTING, 0, last ? WalkKind::Either : WalkKind::Directory);
        ::CloseHandle(folder);
        folder = next;
        ok = folder != INVALID_HANDLE_VALUE;
    }
    if (folder != INVALID_HANDLE_VALUE) ::CloseHandle(folder);
    return ok;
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
