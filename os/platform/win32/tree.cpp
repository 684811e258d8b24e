// Tree removal and directory creation that refuse to pass through reparse
// points (junctions, symbolic links, mount points).
#include <windows.h>

#include <string>

#include "os/platform/dir.h"
#include "os/platform/win32/wide.h"

namespace osplat {

namespace {

struct TreeState {
    TreeVisit visit;
    void* pvContext;
    std::string* pstrFailed;
    TreeFailure* pfailure;
};

bool Fail(TreeState& a_state, const std::wstring& a_path, TreeFailure a_failure) {
    DWORD error = ::GetLastError();
    if (a_state.pstrFailed) *a_state.pstrFailed = Narrow(a_path.c_str());
    if (a_state.pfailure) *a_state.pfailure = a_failure;
    ::SetLastError(error);
    return false;
}

bool RemoveLink(const std::wstring& a_path, DWORD a_dwAttributes) {
    ::SetFileAttributesW(a_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return (a_dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(a_path.c_str()) != 0
                                                       : ::DeleteFileW(a_path.c_str()) != 0;
}

// Gone before we got to it: another remover was first, which is what we wanted.
bool Gone() {
    DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool RemoveBelow(const std::wstring& a_dir, TreeState& a_state) {
    WIN32_FIND_DATAW data;
    HANDLE hFind = ::FindFirstFileW((a_dir + L"\\*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE) return true;  // nothing to empty
    bool ok = true;
    do {
        const wchar_t* name = data.cFileName;
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
        std::wstring path = a_dir + L"\\" + name;
        DWORD attributes = data.dwFileAttributes;
        bool isDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (a_state.visit) a_state.visit(a_state.pvContext, Narrow(path.c_str()).c_str(), isDir);
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The link itself goes; what it points to is never entered.
            if (!RemoveLink(path, attributes))
                ok = Fail(a_state, path, isDir ? TreeFailure::RemoveDirectory : TreeFailure::DeleteFile);
        } else if (isDir) {
            ok = RemoveBelow(path, a_state);
            if (ok) {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!::RemoveDirectoryW(path.c_str()) && !Gone()) ok = Fail(a_state, path, TreeFailure::RemoveDirectory);
            }
        } else if (attributes & FILE_ATTRIBUTE_SYSTEM) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            ok = Fail(a_state, path, TreeFailure::SystemFile);
        } else {
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!::DeleteFileW(path.c_str()) && !Gone()) ok = Fail(a_state, path, TreeFailure::DeleteFile);
        }
    } while (ok && ::FindNextFileW(hFind, &data));
    ::FindClose(hFind);
    return ok;
}

}  // namespace

bool RemoveTree(const char* a_szPath, TreeVisit a_visit, void* a_pvContext, std::string* a_pstrFailedPath,
                TreeFailure* a_pfailure) {
    if (a_pfailure) *a_pfailure = TreeFailure::None;
    TreeState state{a_visit, a_pvContext, a_pstrFailedPath, a_pfailure};
    std::wstring path = Wide(a_szPath);
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES) return Fail(state, path, TreeFailure::RemoveDirectory);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!RemoveLink(path, attributes)) return Fail(state, path, TreeFailure::RemoveDirectory);
        ::SetLastError(ERROR_SUCCESS);
        return true;
    }
    if (!RemoveBelow(path, state)) return false;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!::RemoveDirectoryW(path.c_str())) return Fail(state, path, TreeFailure::RemoveDirectory);
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

bool CreateDirectories(const char* a_szPath, size_t a_sizeRoot, const void* a_pvSecurityAttributes) {
    if (!a_szPath || !*a_szPath) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::string path = a_szPath;
    if (a_sizeRoot > path.size()) a_sizeRoot = path.size();
    std::string accumulated = path.substr(0, a_sizeRoot);
    auto* psa = static_cast<SECURITY_ATTRIBUTES*>(const_cast<void*>(a_pvSecurityAttributes));
    size_t pos = a_sizeRoot;
    while (pos < path.size()) {
        size_t end = path.find_first_of("\\/", pos);
        if (end == std::string::npos) end = path.size();
        if (end > pos) {
            if (!accumulated.empty() && accumulated.back() != '\\') accumulated += '\\';
            accumulated += path.substr(pos, end - pos);
            std::wstring wide = Wide(accumulated.c_str());
            DWORD attributes = ::GetFileAttributesW(wide.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                if (!::CreateDirectoryW(wide.c_str(), psa) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
                attributes = ::GetFileAttributesW(wide.c_str());
            }
            // A reparse point inside the path could send the rest anywhere.
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                ::SetLastError(ERROR_ACCESS_DENIED);
                return false;
            }
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                ::SetLastError(attributes == INVALID_FILE_ATTRIBUTES ? ERROR_PATH_NOT_FOUND : ERROR_ALREADY_EXISTS);
                return false;
            }
        }
        pos = end + 1;
    }
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace osplat
