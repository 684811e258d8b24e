// What the system says of its sound devices, to check the sound service's
// answer against.
#include "periph_support.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace periphtest {

int WaveOutDevices() {
#if defined(_WIN32)
    HMODULE library = ::LoadLibraryW(L"winmm.dll");
    if (!library) return -1;
    using PfnNumDevs = UINT(WINAPI*)();
    auto count = reinterpret_cast<PfnNumDevs>(reinterpret_cast<void*>(::GetProcAddress(library, "waveOutGetNumDevs")));
    int devices = count ? static_cast<int>(count()) : -1;
    ::FreeLibrary(library);
    return devices;
#else
    return -1;
#endif
}

}  // namespace periphtest
