// Sound through winmm, loaded from the system directory on first use.
#include "os/platform/sound.h"

#include <windows.h>

#include <string>

#include "os/platform/error.h"
#include "os/platform/folders.h"
#include "os/platform/win32/wide.h"

namespace osplat {

namespace {

using PfnPlaySound = BOOL(WINAPI*)(LPCWSTR, HMODULE, DWORD);
using PfnNumDevs = UINT(WINAPI*)();

constexpr DWORD kSndAsync = 0x0001;
constexpr DWORD kSndNoDefault = 0x0002;
constexpr DWORD kSndFilename = 0x00020000;

HMODULE s_hLibrary = nullptr;
PfnPlaySound s_pfnPlaySound = nullptr;
PfnNumDevs s_pfnNumDevs = nullptr;

std::wstring LibraryPath() {
    std::string directory;
    return Wide(SystemDirectory(directory) ? (directory + "\\winmm.dll").c_str() : "winmm.dll");
}

}  // namespace

bool SoundLoad(std::string* a_pName) {
    std::wstring path = LibraryPath();
    if (a_pName) *a_pName = Narrow(path.c_str());
    if (s_hLibrary) return true;
    HMODULE library = ::LoadLibraryW(path.c_str());
    if (!library) return false;
    auto play = reinterpret_cast<PfnPlaySound>(reinterpret_cast<void*>(::GetProcAddress(library, "PlaySoundW")));
    if (!play) {
        ::FreeLibrary(library);
        return false;
    }
    s_hLibrary = library;
    s_pfnPlaySound = play;
    s_pfnNumDevs = reinterpret_cast<PfnNumDevs>(reinterpret_cast<void*>(::GetProcAddress(library, "waveOutGetNumDevs")));
    return true;
}

SoundStart SoundPlay(const char* a_szPath, std::string* a_pDevice) {
    if (a_pDevice) *a_pDevice = "waveOut";
    if (!s_pfnPlaySound) return SoundStart::Unusable;
    s_pfnPlaySound(nullptr, nullptr, 0);
    // The system answers yes even for a file that is not there.
    std::wstring path = Wide(a_szPath);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return SoundStart::Unusable;
    DWORD type = ::GetFileType(file);
    ::CloseHandle(file);
    if (type != FILE_TYPE_DISK) return SoundStart::Unusable;
    if (s_pfnNumDevs && s_pfnNumDevs() == 0) {
        ::SetLastError(ERR_NOT_SUPPORTED);
        return SoundStart::NoDevice;
    }
    if (!s_pfnPlaySound(path.c_str(), nullptr, kSndFilename | kSndAsync | kSndNoDefault)) return SoundStart::Failed;
    return SoundStart::Started;
}

void SoundStop() {
    if (s_pfnPlaySound) s_pfnPlaySound(nullptr, nullptr, 0);
}

void SoundWait() {
    // An asynchronous sound cannot be waited for; stopping it is the nearest.
    SoundStop();
}

void SoundUnload() {
    // A sound still playing runs code of the library: stop it first.
    SoundStop();
    if (s_hLibrary) ::FreeLibrary(s_hLibrary);
    s_hLibrary = nullptr;
    s_pfnPlaySound = nullptr;
    s_pfnNumDevs = nullptr;
}

}  // namespace osplat
