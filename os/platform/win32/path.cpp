/*
 * Answers path questions by Windows rules: separator, drive prefix, and whether a path names a
 * direct child of a folder.
 */
#include "os/platform/path.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "os/platform/win32/wide.h"

namespace osplat {

char OsPathSeparator() { return '\\'; }

size_t OsPathDriveLength(const char* a_szPath) {
    if (!a_szPath) return 0;
    char c = a_szPath[0];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return (letter && a_szPath[1] == ':') ? 2 : 0;
}

namespace {

// The system's own reading of a path, without a trailing separator.
bool FullPath(const char* a_szPath, std::wstring& a_out) {
    std::wstring path = Wide(a_szPath);
    // The size query counts the terminator, the second call does not; a length reaching size means
    // the result did not fit.
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return false;
    a_out.assign(size, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), size, a_out.data(), nullptr);
    if (length == 0 || length >= size) return false;
    a_out.resize(length);
    while (a_out.size() > 3 && (a_out.back() == L'\\' || a_out.back() == L'/')) a_out.pop_back();
    return true;
}

}  // namespace

bool PathLiesBelow(const char* a_szBase, const char* a_szPath) {
    if (!a_szBase || !a_szPath || !*a_szBase || !*a_szPath) return false;
    std::wstring base, path;
    if (!FullPath(a_szBase, base) || !FullPath(a_szPath, path)) return false;
    // A device name comes back as "\\.\NAME", below nothing of ours.
    size_t start = base.back() == L'\\' ? base.size() : base.size() + 1;
    if (path.size() <= start || _wcsnicmp(path.c_str(), base.c_str(), base.size()) != 0) return false;
    if (start > base.size() && path[base.size()] != L'\\') return false;
    std::wstring rest = path.substr(start);
    return rest.find(L'\\') == std::wstring::npos && rest != L"." && rest != L"..";
}

}  // namespace osplat
