#include "os/platform/env.h"

#include <cstdlib>
#include <cstring>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/utf16.h"

extern char** environ;

namespace osplat {

bool EnvGet(const char* a_szName, std::string& a_value) {
    a_value.clear();
    const char* value = (a_szName && *a_szName) ? std::getenv(a_szName) : nullptr;
    if (!value) {
        SetLastError(ERR_ENVVAR_NOT_FOUND);
        return false;
    }
    a_value = value;
    SetLastError(ERR_SUCCESS);
    return true;
}

bool EnvGetWide(const std::u16string& a_name, std::u16string& a_value) {
    std::string value;
    a_value.clear();
    if (!EnvGet(Utf16ToUtf8(a_name).c_str(), value)) return false;
    a_value = Utf8ToUtf16(value);
    return true;
}

bool EnvSet(const char* a_szName, const char* a_szValue) {
    if (!a_szName || !*a_szName || std::strchr(a_szName, '=')) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    int rc = a_szValue ? ::setenv(a_szName, a_szValue, 1) : ::unsetenv(a_szName);
    if (rc != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    SetLastError(ERR_SUCCESS);
    return true;
}

bool EnvSetWide(const std::u16string& a_name, const std::u16string* a_pvalue) {
    std::string name = Utf16ToUtf8(a_name);
    if (!a_pvalue) return EnvSet(name.c_str(), nullptr);
    std::string value = Utf16ToUtf8(*a_pvalue);
    return EnvSet(name.c_str(), value.c_str());
}

bool EnvRemove(const char* a_szName) { return EnvSet(a_szName, nullptr); }

std::vector<std::string> EnvList() {
    std::vector<std::string> list;
    for (char** entry = environ; entry && *entry; ++entry) list.emplace_back(*entry);
    return list;
}

}  // namespace osplat
