/*
 * Collects hardware facts through WMI, and separately the host name and a remote machine's clock.
 * HwGather sets up COM, connects to WMI and runs one query each for boards, disks, volumes and
 * video controllers. Query passes every object it fetches to a visitor, which copies properties
 * into the shared HwInfo and returns false to stop. The visitors rely on HwGather having zeroed
 * that structure first, since they count entries upward from zero and leave unreadable texts
 * alone.
 */
#include "os/platform/hardware.h"

#define _WIN32_DCOM
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include "os/platform/win32/syslib.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace osplat {

namespace {

// Narrow text of a string property, cut to the field; false when the
// property cannot be read or is not a string.
bool ReadText(IWbemClassObject* a_pobject, const wchar_t* a_szName, char* a_szField, bool* a_pbNotString = nullptr) {
    VARIANT value;
    ::VariantInit(&value);
    if (FAILED(a_pobject->Get(a_szName, 0, &value, nullptr, nullptr))) return false;
    bool ok = value.vt == VT_BSTR && value.bstrVal;
    // Written only after the property was read, so a caller that presets false can tell a value of
    // another type from a failed read.
    if (a_pbNotString) *a_pbNotString = !ok;
    if (ok) {
        // With an explicit source length the call adds no terminator, so one byte of the field is
        // held back for the one written below.
        int n = ::WideCharToMultiByte(CP_UTF8, 0, value.bstrVal, static_cast<int>(::SysStringLen(value.bstrVal)),
                                      a_szField, HW_TEXT_SIZE - 1, nullptr, nullptr);
        a_szField[n > 0 ? n : 0] = '\0';
    }
    ::VariantClear(&value);
    return ok;
}

bool Removable(IWbemClassObject* a_pobject) {
    VARIANT value;
    ::VariantInit(&value);
    bool removable = false;
    if (SUCCEEDED(a_pobject->Get(L"Capabilities", 0, &value, nullptr, nullptr)) && (value.vt & VT_ARRAY) &&
        value.parray) {
        // These bounds describe an empty array: if the real ones cannot be fetched, the loop does
        // not run.
        LONG low = 0, high = -1;
        ::SafeArrayGetLBound(value.parray, 1, &low);
        ::SafeArrayGetUBound(value.parray, 1, &high);
        for (LONG i = low; i <= high; ++i) {
            UINT16 capability = 0;
            if (SUCCEEDED(::SafeArrayGetElement(value.parray, &i, &capability)) && capability == 7) removable = true;
        }
    }
    ::VariantClear(&value);
    return removable;
}

using ObjectVisit = bool (*)(IWbemClassObject* a_pobject, HwInfo* a_pinfo, void* a_pvContext);

// Runs one query; each object returned is handed to a_pfnVisit until it
// returns false. The query's failure code, 0 when it ran.
uint32_t Query(IWbemServices* a_pservices, const wchar_t* a_szQuery, ObjectVisit a_pfnVisit, HwInfo* a_pinfo,
               void* a_pvContext) {
    BSTR language = ::SysAllocString(L"WQL");
    BSTR query = ::SysAllocString(a_szQuery);
    IEnumWbemClassObject* enumerator = nullptr;
    // These flags let the call return before the results are ready; the waiting happens in Next. A
    // forward-only enumerator can be walked just once.
    HRESULT hr = a_pservices->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                        nullptr, &enumerator);
    ::SysFreeString(query);
    ::SysFreeString(language);
    // A success code without an enumerator is turned into E_FAIL, because returning 0 would claim
    // that the query ran.
    if (FAILED(hr) || !enumerator) return static_cast<uint32_t>(hr ? hr : E_FAIL);
    for (;;) {
        IWbemClassObject* object = nullptr;
        ULONG returned = 0;
        // The end of the results is a success code with returned at 0, so testing FAILED alone
        // would not end the loop. A failure here also ends it, and entries already filled stay.
        if (FAILED(enumerator->Next(WBEM_INFINITE, 1, &object, &returned)) || returned == 0 || !object) break;
        bool more = a_pfnVisit(object, a_pinfo, a_pvContext);
        // The reference is dropped whether or not the visitor wants more, so a visitor must not
        // keep the pointer.
        object->Release();
        if (!more) break;
    }
    enumerator->Release();
    return 0;
}

bool VisitBoard(IWbemClassObject* a_pobject, HwInfo* a_pinfo, void*) {
    // A later board overwrites an earlier one; a field that cannot be read stays.
    ReadText(a_pobject, L"Manufacturer", a_pinfo->board.szManufacturer);
    ReadText(a_pobject, L"Model", a_pinfo->board.szModel);
    ReadText(a_pobject, L"SerialNumber", a_pinfo->board.szSerialNumber);
    ReadText(a_pobject, L"Version", a_pinfo->board.szVersion);
    return true;
}

bool VisitDisk(IWbemClassObject* a_pobject, HwInfo* a_pinfo, void*) {
    // Checked before the index is used: a full table ends the query, and further disks are left
    // out.
    if (a_pinfo->i32Disks == HW_TABLE_SIZE) return false;
    // The entry is counted before its texts are read, so a disk with unreadable properties still
    // appears, with empty fields.
    HwDisk& disk = a_pinfo->disks[a_pinfo->i32Disks++];
    disk.bRemovable = Removable(a_pobject);
    ReadText(a_pobject, L"Manufacturer", disk.szManufacturer);
    ReadText(a_pobject, L"Model", disk.szModel);
    ReadText(a_pobject, L"SerialNumber", disk.szSerialNumber);
    return true;
}

bool VisitVolume(IWbemClassObject* a_pobject, HwInfo* a_pinfo, void* a_pvContext) {
    if (a_pinfo->i32Volumes == HW_TABLE_SIZE) return false;
    // Filled first and counted only at the end, so a volume that is skipped leaves its slot to the
    // next one.
    HwVolume& volume = a_pinfo->volumes[a_pinfo->i32Volumes];
    bool notString = false;
    // Only an id that was read and is not a string drops the volume. If the read itself fails,
    // notString stays false and the volume is kept with an empty id.
    if (!ReadText(a_pobject, L"DeviceId", volume.szDeviceId, &notString) && notString) {
        std::memset(&volume, 0, sizeof(volume));
        return true;  // not counted
    }
    bool serialNotString = false;
    if (!ReadText(a_pobject, L"VolumeSerialNumber", volume.szSerialNumber, &serialNotString) && serialNotString)
        std::snprintf(volume.szSerialNumber, sizeof(volume.szSerialNumber), "(no serial number)");
    const char* windows = static_cast<const char*>(a_pvContext);
    // Compares the drive part without regard to case: "c:" matches "C:\Windows" and gives 1, "D:"
    // gives 0. The length test keeps an empty id from matching an empty Windows path.
    volume.u8IsSystem = _strnicmp(volume.szDeviceId, windows, 2) == 0 && std::strlen(volume.szDeviceId) >= 2 ? 1 : 0;
    ++a_pinfo->i32Volumes;
    return true;
}

bool VisitVideo(IWbemClassObject* a_pobject, HwInfo* a_pinfo, void*) {
    if (a_pinfo->i32Videos == HW_TABLE_SIZE) return false;
    ReadText(a_pobject, L"Description", a_pinfo->videos[a_pinfo->i32Videos++].szDescription);
    return true;
}

std::atomic<uint32_t> s_u32TimeoutMs{2000};

}  // namespace

void HwSetRootOverride(const char*) {}

// Returns true once the connection stands, even if single queries fail; their codes are in the
// four result fields of a_pinfo. a_pstep and a_pu32Result are written only when false is returned.
bool HwGather(HwInfo* a_pinfo, HwStep* a_pstep, uint32_t* a_pu32Result) {
    std::memset(a_pinfo, 0, sizeof(*a_pinfo));
    auto fail = [&](HwStep a_step, HRESULT a_hr) {
        *a_pstep = a_step;
        *a_pu32Result = static_cast<uint32_t>(a_hr);
        return false;
    };
    // Already initialised on this thread (S_FALSE) counts as success: the
    // call is balanced below all the same.
    HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) return fail(HwStep::CoInitializeEx, hr);
    hr = ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                nullptr, EOAC_NONE, nullptr);
    // Security set earlier in the process (RPC_E_TOO_LATE) is no failure.
    if (FAILED(hr) && hr != RPC_E_TOO_LATE) {
        ::CoUninitialize();
        return fail(HwStep::CoInitializeSecurity, hr);
    }
    IWbemLocator* locator = nullptr;
    hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                            reinterpret_cast<void**>(&locator));
    if (FAILED(hr) || !locator) {
        ::CoUninitialize();
        return fail(HwStep::CoCreateInstance, hr);
    }
    IWbemServices* services = nullptr;
    BSTR space = ::SysAllocString(L"ROOT\\CIMV2");
    hr = locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
    ::SysFreeString(space);
    if (FAILED(hr) || !services) {
        // Interfaces are released before CoUninitialize, here and on every later exit, since they
        // must not be used once COM is closed on the thread.
        locator->Release();
        ::CoUninitialize();
        return fail(HwStep::ConnectServer, hr);
    }
    // Sets how calls on this proxy identify the caller. WMI needs the impersonation level to act
    // for the client, so this comes before the first query.
    hr = ::CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(hr)) {
        services->Release();
        locator->Release();
        ::CoUninitialize();
        return fail(HwStep::CoSetProxyBlanket, hr);
    }
    a_pinfo->u32BoardResult = Query(services, L"SELECT * FROM Win32_BaseBoard", VisitBoard, a_pinfo, nullptr);
    a_pinfo->u32DiskResult = Query(services, L"SELECT * FROM Win32_DiskDrive", VisitDisk, a_pinfo, nullptr);
    // Context for VisitVolume alone. A local buffer is enough because Query calls its visitor
    // before returning.
    char windows[MAX_PATH] = {};
    ::GetWindowsDirectoryA(windows, MAX_PATH);
    a_pinfo->u32VolumeResult = Query(services, L"SELECT * FROM Win32_LogicalDisk", VisitVolume, a_pinfo, windows);
    a_pinfo->u32VideoResult = Query(services, L"SELECT * FROM Win32_VideoController", VisitVideo, a_pinfo, nullptr);
    services->Release();
    locator->Release();
    ::CoUninitialize();
    return true;
}

bool HwHostName(char* a_szName, uint32_t a_u32Size) {
    if (!a_szName || a_u32Size == 0) return false;
    wchar_t wide[512];
    // Counted in characters: room for 511 on the way in, the name's length without terminator on
    // the way out.
    DWORD length = 511;
    a_szName[0] = '\0';
    if (!::GetComputerNameExW(ComputerNameDnsFullyQualified, wide, &length)) return false;
    int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), a_szName, static_cast<int>(a_u32Size) - 1,
                                  nullptr, nullptr);
    a_szName[n > 0 ? n : 0] = '\0';
    return true;
}

// Reports no server on this platform: the text is emptied if there is room, and the last error
// says not found.
bool HwConfiguredTimeServer(char* a_szServer, uint32_t a_u32Size) {
    if (a_szServer && a_u32Size) a_szServer[0] = '\0';
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

void HwSetNetworkTimeout(uint32_t a_u32Milliseconds) { s_u32TimeoutMs = a_u32Milliseconds; }

namespace {

// Laid over the buffer NetRemoteTOD returns, so order and width of the fields must match the
// system's structure: twelve fields of four bytes, 48 in all.
struct TimeOfDay {
    DWORD elapsedt, msecs, hours, mins, secs, hunds;
    LONG timezone;
    DWORD tinterval, day, month, year, weekday;
};
using PFNNETREMOTETOD = DWORD(WINAPI*)(LPCWSTR, LPBYTE*);
using PFNNETAPIBUFFERFREE = DWORD(WINAPI*)(LPVOID);

}  // namespace

// a_pstep names the stage being tried, moving from Library through Lookup to Query, and becomes
// None only on success. After a false return it therefore shows where the call stopped.
bool HwNetworkTimeQuery(const char* a_szServer, HwNetworkTime* a_ptime, HwTimeStep* a_pstep) {
    *a_pstep = HwTimeStep::Library;
    HMODULE netapi = LoadSystemLibrary(L"netapi32.dll");
    if (!netapi) return false;
    auto remoteTod = reinterpret_cast<PFNNETREMOTETOD>(reinterpret_cast<void*>(::GetProcAddress(netapi, "NetRemoteTOD")));
    auto bufferFree =
        reinterpret_cast<PFNNETAPIBUFFERFREE>(reinterpret_cast<void*>(::GetProcAddress(netapi, "NetApiBufferFree")));
    // Both functions are required before the query is made, as a reply could not be released
    // without the second.
    if (!remoteTod || !bufferFree) {
        *a_pstep = HwTimeStep::Lookup;
        ::FreeLibrary(netapi);
        return false;
    }
    wchar_t server[256] = {};
    if (a_szServer) ::MultiByteToWideChar(CP_UTF8, 0, a_szServer, -1, server, 255);
    LPBYTE buffer = nullptr;
    *a_pstep = HwTimeStep::Query;
    if (remoteTod(server, &buffer) != 0 || !buffer) {
        ::FreeLibrary(netapi);
        return false;
    }
    const auto* tod = reinterpret_cast<const TimeOfDay*>(buffer);
    a_ptime->u16Year = static_cast<uint16_t>(tod->year);
    a_ptime->u16Month = static_cast<uint16_t>(tod->month);
    a_ptime->u16Day = static_cast<uint16_t>(tod->day);
    a_ptime->u16Hour = static_cast<uint16_t>(tod->hours);
    a_ptime->u16Minute = static_cast<uint16_t>(tod->mins);
    a_ptime->u16Second = static_cast<uint16_t>(tod->secs);
    a_ptime->u16Hundredths = static_cast<uint16_t>(tod->hunds);
    // The reply was allocated by netapi32 and goes back through its own function, which must
    // happen while the library is still loaded.
    bufferFree(buffer);
    ::FreeLibrary(netapi);
    *a_pstep = HwTimeStep::None;
    return true;
}

}  // namespace osplat
