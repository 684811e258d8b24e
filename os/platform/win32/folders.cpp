#include "os/platform/folders.h"

#include <windows.h>
#include <shlobj.h>

#include "os/platform/win32/wide.h"

namespace osplat {

bool CommonAppDataFolder(std::string& a_path) {
    wchar_t buffer[MAX_PATH] = {};
    HRESULT hr = ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer);
    if (FAILED(hr)) {
        a_path.clear();
        ::SetLastError(HRESULT_CODE(hr) ? HRESULT_CODE(hr) : ERROR_PATH_NOT_FOUND);
        return false;
    }
    a_path = Narrow(buffer);
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace osplat
