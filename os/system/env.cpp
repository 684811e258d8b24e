#define OS_LOG_UNIT "os_cosenv"  // the unit name its log lines have always carried
#include "os/include/strcase.h"
#include "os/system/env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/log/log.h"
#include "os/platform/env.h"
#include "os/platform/error.h"
#include "os/platform/utf16.h"
#include "os/string/sstr.h"

EOSSTS GetEnv(const char* a_szName, const char* a_szDefault, uint32_t a_u32Size, char* a_szValue, bool a_bWide) {
    if (!a_szName) {
        OSLOG(OS_LOG_ERROR, "a_szEnvName is null");
        return EOSSTS_INVALIDARG;
    }
    if (!*a_szName) {
        OSLOG(OS_LOG_ERROR, "a_szEnvName is empty");
        return EOSSTS_INVALIDARG;
    }
    if (!a_szValue) {
        OSLOG(OS_LOG_ERROR, "a_szValue is null...<%s>", a_szName);
        return EOSSTS_INVALIDARG;
    }
    if (a_u32Size <= 1) {
        OSLOG(OS_LOG_ERROR, "a_sizetBytes <= 1...<%s> %d", a_szName, static_cast<int>(a_u32Size));
        return EOSSTS_INVALIDARG;
    }

    std::string value;
    bool found;
    size_t needed;  // characters the system would need, terminator included
    if (a_bWide) {
        std::u16string wide;
        found = osplat::EnvGetWide(osplat::Utf8ToUtf16(a_szName), wide);
        needed = wide.size() + 1;
        if (found && needed > a_u32Size) {
            OSLOG(OS_LOG_ERROR, "GetEnv error, buffer too small...<%s> (%d > %d)", a_szName, static_cast<int>(needed),
                  static_cast<int>(a_u32Size));
            osplat::SetLastError(0);
            return EOSSTS_BUFFERTOOSMALL;
        }
        value = osplat::Utf16ToUtf8(wide);
        needed = value.size() + 1;
    } else {
        found = osplat::EnvGet(a_szName, value);
        needed = value.size() + 1;
    }
    osplat::SetLastError(0);

    if (found && needed > a_u32Size) {
        OSLOG(OS_LOG_ERROR, "GetEnv error, buffer too small...<%s> (%d > %d)", a_szName, static_cast<int>(needed),
              static_cast<int>(a_u32Size));
        a_szValue[0] = '\0';
        return EOSSTS_BUFFERTOOSMALL;
    }
    if (found && !value.empty()) {
        std::memcpy(a_szValue, value.c_str(), value.size() + 1);
        return EOSSTS_SUCCESS;
    }
    if (a_szDefault) {
        // The default and its terminator must fit.
        if (a_u32Size <= std::strlen(a_szDefault)) {
            OSLOG(OS_LOG_ERROR, "GetEnv error...<%s> <%s> %d", a_szName, a_szDefault, static_cast<int>(a_u32Size));
            a_szValue[0] = '\0';
            return EOSSTS_BUFFERTOOSMALL;
        }
        SStrCpy(a_szValue, a_u32Size, a_szDefault);
        return EOSSTS_SUCCESS;
    }
    a_szValue[0] = '\0';
    return EOSSTS_SUCCESS;
}

int GetEnvBool(const char* a_szName, int a_iDefault) {
    if (!a_szName) {
        OSLOG(OS_LOG_ASSERT, "a_szEnvName is null...");
        return 0;
    }
    char value[16];
    if (GetEnv(a_szName, a_iDefault ? "true" : "false", sizeof(value), value) != EOSSTS_SUCCESS) return a_iDefault;
    if (StrEqualNoCase(value, "false") || std::strcmp(value, "0") == 0) return 0;
    if (StrEqualNoCase(value, "true") || std::strcmp(value, "1") == 0) return 1;
    OSLOG(OS_LOG_ASSERT, "unrecognized value...<%s>, returning default...%d", value, a_iDefault);
    return a_iDefault;
}

int32_t GetEnvInt(const char* a_szName, int32_t a_i32Default) {
    if (!a_szName) {
        OSLOG(OS_LOG_ASSERT, "a_szEnvName is null...");
        return 0;
    }
    char defaultText[32];
    std::snprintf(defaultText, sizeof(defaultText), "%d", a_i32Default);
    char value[32];
    if (GetEnv(a_szName, defaultText, sizeof(value), value) != EOSSTS_SUCCESS) return a_i32Default;
    return static_cast<int32_t>(std::strtol(value, nullptr, 10));
}

int IsEnvMissing(const char* a_szName) {
    if (!a_szName) {
        OSLOG(OS_LOG_ASSERT, "a_szEnvName is null...");
        return 1;
    }
    std::string value;
    bool found = osplat::EnvGet(a_szName, value);
    osplat::SetLastError(0);
    return found ? 0 : 1;
}

EOSSTS SetEnv(const char* a_szName, const char* a_szValue) {
    if (!a_szName) {
        OSLOG(OS_LOG_ERROR, "SetEnv bad arg...");
        return EOSSTS_INVALIDARG;
    }
    if (!a_szValue) {
        osplat::EnvRemove(a_szName);
        osplat::SetLastError(0);
        return EOSSTS_SUCCESS;
    }
    if (!osplat::EnvSet(a_szName, a_szValue)) {
        OSLOG(OS_LOG_ERROR, "SetEnv error...<%s> <%s>", a_szName, a_szValue);
        return EOSSTS_BUFFERTOOSMALL;
    }
    return EOSSTS_SUCCESS;
}

EOSSTS SetEnvWide(const char* a_szName, const char* a_szValue) {
    if (!a_szName) {
        OSLOG(OS_LOG_ERROR, "SetEnv bad arg...");
        return EOSSTS_INVALIDARG;
    }
    std::u16string name = osplat::Utf8ToUtf16(a_szName);
    if (!a_szValue) {
        osplat::EnvSetWide(name, nullptr);
        osplat::SetLastError(0);
        return EOSSTS_SUCCESS;
    }
    std::u16string value = osplat::Utf8ToUtf16(a_szValue);
    if (!osplat::EnvSetWide(name, &value)) {
        OSLOG(OS_LOG_ERROR, "SetEnv error...<%s> <%s>", a_szName, a_szValue);
        return EOSSTS_BUFFERTOOSMALL;
    }
    return EOSSTS_SUCCESS;
}
