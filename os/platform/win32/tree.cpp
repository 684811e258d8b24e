// Tree removal and directory creation through held handles: every entry is
// opened from its folder's handle, a reparse point (junction, symbolic link,
// mount point) is never entered, and what is deleted is the entry the handle
// holds, so a folder swapped for a link between the listing and the deletion
// sends nothing outside the tree.
#include <windows.h>

#include <string>
#include <vector>

#include "os/platform/dir.h"
#include "os/platform/win32/walk.h"
#include "os/platform/win32/wide.h"

namespace osplat {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kRemoveAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

struct TreeState {
    TreeVisit visit;
    void* pvContext;
    std::string* pstrFailed;
    TreeFailure* pfailure;
    std::vector<std::string>* pvecRemoved;
};

bool Fail(TreeState& a_state, const std::wstring& a_path, TreeFailure a_failure) {
    DWORD error = ::GetLastError();
    if (a_state.pstrFailed) *a_state.pstrFailed = Narrow(a_path.c_str());
    if (a_state.pfailure) *a_state.pfailure = a_failure;
    ::SetLastError(error);
    return false;
}

void Removed(TreeState& a_state, const std::wstring& a_path) {
    if (a_state.pvecRemoved) a_state.pvecRemoved->push_back(Narrow(a_path.c_str()));
}

bool DeleteAndClose(HANDLE a_h) {
    bool ok = DeleteByHandle(a_h);
    DWORD error = ::GetLastError();
    ::CloseHandle(a_h);
    ::SetLastError(error);
    return ok;
}

// Gone before we got to it: another remover was first, which is what we wanted.
bool Gone() {
    DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool RemoveEntry(HANDLE a_hParent, const std::wstring& a_name, const std::wstring& a_path, TreeState& a_state,
                 bool a_bVisit);

bool RemoveBelow(HANDLE a_hDir, const std::wstring& a_dir, TreeState& a_state) {
    std::vector<std::wstring> names;
    if (!WalkList(a_hDir, &names)) return Fail(a_state, a_dir, TreeFailure::RemoveDirectory);
    for (const std::wstring& name : names)
        if (!RemoveEntry(a_hDir, name, a_dir + L"\\" + name, a_state, true)) return false;
    return true;
}

// One entry below a held folder. What it is comes from its own handle, not
// from the listing that named it.
bool RemoveEntry(HANDLE a_hParent, const std::wstring& a_name, const std::wstring& a_path, TreeState& a_state,
                 bool a_bVisit) {
    DWORD attributes = 0;
    LONGLONG id = 0;
    if (!WalkLook(a_hParent, a_name, &attributes, &id)) return Gone() || Fail(a_state, a_path, TreeFailure::DeleteFile);
    bool listedDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (a_bVisit && a_state.visit) a_state.visit(a_state.pvContext, Narrow(a_path.c_str()).c_str(), listedDirectory);
    // The visit may be where the tree changes under us: look again.
    if (!WalkLook(a_hParent, a_name, &attributes, &id)) return Gone() || Fail(a_state, a_path, TreeFailure::DeleteFile);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The link itself goes; what it points to is never entered.
        HANDLE link = WalkOpenLink(a_hParent, a_name);
        bool isDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (link == INVALID_HANDLE_VALUE || !DeleteAndClose(link))
            return Fail(a_state, a_path, isDir ? TreeFailure::RemoveDirectory : TreeFailure::DeleteFile);
        if (isDir) Removed(a_state, a_path);
        return true;
    }
    HANDLE h = WalkOpenAt(a_hParent, a_name, kRemoveAccess | kFolderAccess, kShareAll, OPEN_EXISTING, 0, WalkKind::Either);
    if (h == INVALID_HANDLE_VALUE)
        return Gone() || Fail(a_state, a_path, listedDirectory ? TreeFailure::RemoveDirectory : TreeFailure::DeleteFile);
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) {
        ::CloseHandle(h);
        return Fail(a_state, a_path, TreeFailure::DeleteFile);
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!RemoveBelow(h, a_path, a_state)) {
            ::CloseHandle(h);
            return false;
        }
        if (!DeleteAndClose(h)) return Fail(a_state, a_path, TreeFailure::RemoveDirectory);
        Removed(a_state, a_path);
        return true;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) {
        ::CloseHandle(h);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return Fail(a_state, a_path, TreeFailure::SystemFile);
    }
    if (!DeleteAndClose(h)) return Fail(a_state, a_path, TreeFailure::DeleteFile);
    return true;
}

}  // namespace

bool RemoveTree(const char* a_szPath, TreeVisit a_visit, void* a_pvContext, std::string* a_pstrFailedPath,
                TreeFailure* a_pfailure, std::vector<std::string>* a_pvecRemoved) {
    if (a_pfailure) *a_pfailure = TreeFailure::None;
    TreeState state{a_visit, a_pvContext, a_pstrFailedPath, a_pfailure, a_pvecRemoved};
    std::wstring path = Wide(a_szPath);
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    std::wstring last;
    HANDLE parent = path.empty() ? INVALID_HANDLE_VALUE : WalkToParent(path, &last);
    if (parent == INVALID_HANDLE_VALUE) return Fail(state, path, TreeFailure::RemoveDirectory);
    bool ok = RemoveEntry(parent, last, path, state, false);
    DWORD error = ::GetLastError();
    ::CloseHandle(parent);
    if (!ok) {
        // The top's own failure is reported as the folder's.
        if (state.pfailure && *state.pfailure == TreeFailure::DeleteFile && state.pstrFailed &&
            *state.pstrFailed == Narrow(path.c_str()))
            *state.pfailure = TreeFailure::RemoveDirectory;
        ::SetLastError(error);
        return false;
    }
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

bool CreateDirectories(const char* a_szPath, size_t a_sizeRoot, const void* a_pvSecurityAttributes,
                       std::vector<std::string>* a_pvecMade) {
    (void)a_sizeRoot;  // the walk starts at the machine folder or the path's root
    if (!a_szPath || !*a_szPath) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    auto* psa = static_cast<const SECURITY_ATTRIBUTES*>(a_pvSecurityAttributes);
    void* psd = psa ? psa->lpSecurityDescriptor : nullptr;
    std::wstring path = Wide(a_szPath);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    // Each missing folder from the top down: the walk to the first missing
    // one, then each made below the handle of the one before.
    std::vector<std::wstring> missing;
    std::wstring last;
    HANDLE parent = WalkToParent(path, &last);
    while (parent == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PATH_NOT_FOUND) {
        size_t cut = path.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut < 3) return false;
        missing.push_back(path.substr(cut + 1));
        path.resize(cut);
        parent = WalkToParent(path, &last);
    }
    if (parent == INVALID_HANDLE_VALUE) {
        // The path's root itself ("C:\"): nothing to make.
        if (::GetLastError() == ERROR_INVALID_NAME && missing.empty()) {
            DWORD attributes = ::GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                ::SetLastError(ERROR_SUCCESS);
                return true;
            }
        }
        return false;
    }
    missing.push_back(last);
    std::wstring made = path.substr(0, path.size() - last.size());
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (it != missing.rbegin() && !made.empty() && made.back() != L'\\') made += L'\\';
        made += *it;
        bool created = false;
        HANDLE next = WalkOpenAt(parent, *it, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES, kShareAll,
                                 OPEN_ALWAYS, 0, WalkKind::Directory, psd, &created);
        DWORD error = ::GetLastError();
        ::CloseHandle(parent);
        if (next == INVALID_HANDLE_VALUE) {
            // A file where a folder is meant.
            ::SetLastError(error == ERROR_DIRECTORY ? ERROR_ALREADY_EXISTS : error);
            return false;
        }
        if (created && a_pvecMade) a_pvecMade->push_back(Narrow(made.c_str()));
        parent = next;
    }
    ::CloseHandle(parent);
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace osplat
