// Sound through ALSA, loaded at run time: our own reader takes the WAVE file
// apart and a thread of ours feeds the samples to the "default" device.
#include "os/platform/sound.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <vector>

#include "os/platform/error.h"
#include "os/platform/posix/dynsym.h"
#include "os/platform/wave.h"

namespace osplat {

namespace {

constexpr uint32_t kErrInvalidData = 13;   // ERROR_INVALID_DATA
constexpr uint32_t kErrModNotFound = 126;  // ERROR_MOD_NOT_FOUND
constexpr uint32_t kErrProcNotFound = 127; // ERROR_PROC_NOT_FOUND
constexpr const char* kLibrary = "libasound.so.2";
constexpr const char* kDevice = "default";
constexpr size_t kMaxFileBytes = size_t{64} << 20;  // a sound, not an album
constexpr unsigned kLatencyMicroseconds = 500000;
constexpr snd_pcm_uframes_t kFramesPerWrite = 4096;

struct Alsa {
    void* hLibrary = nullptr;
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) setParams = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drain) drain = nullptr;
    decltype(&snd_pcm_drop) drop = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
    decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
};

Alsa s_alsa;
std::mutex s_mutex;              // the player thread and the library
std::thread* s_pplayer = nullptr;  // never destroyed at exit while it may run
std::atomic<bool> s_bStop{false};

// ALSA prints its failures on standard error (eight lines for a machine
// without a card); ours are statuses.
void QuietErrors(const char*, int, const char*, int, const char*, ...) {}

template <typename T>
bool Find(T* a_pfn, const char* a_szName) {
    return FindSymbol(s_alsa.hLibrary, a_pfn, a_szName);
}

bool ReadSound(const char* a_szPath, std::vector<uint8_t>* a_pbytes) {
    int fd = ::open(a_szPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxFileBytes;
    if (ok) {
        a_pbytes->resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < a_pbytes->size()) {
            ssize_t n = ::read(fd, a_pbytes->data() + done, a_pbytes->size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        a_pbytes->resize(done);
    }
    ::close(fd);
    return ok;
}

snd_pcm_format_t FormatOf(const WaveSound& a_wave) {
    switch (a_wave.u16BitsPerSample) {
        case 8: return SND_PCM_FORMAT_U8;
        case 16: return SND_PCM_FORMAT_S16_LE;
        case 24: return SND_PCM_FORMAT_S24_3LE;
        default: return SND_PCM_FORMAT_S32_LE;
    }
}

void Play(snd_pcm_t* a_pcm, std::vector<uint8_t> a_bytes, WaveSound a_wave) {
    const uint8_t* at = a_bytes.data() + a_wave.sizetDataOffset;
    snd_pcm_uframes_t left = a_wave.sizetDataBytes / a_wave.u32FrameBytes;
    while (left > 0 && !s_bStop.load()) {
        snd_pcm_uframes_t frames = left < kFramesPerWrite ? left : kFramesPerWrite;
        snd_pcm_sframes_t n = s_alsa.writei(a_pcm, at, frames);
        if (n < 0) n = s_alsa.recover(a_pcm, static_cast<int>(n), 1);
        if (n < 0) break;
        at += static_cast<size_t>(n) * a_wave.u32FrameBytes;
        left -= static_cast<snd_pcm_uframes_t>(n);
    }
    if (s_bStop.load())
        s_alsa.drop(a_pcm);
    else
        s_alsa.drain(a_pcm);
    s_alsa.close(a_pcm);
}

void JoinLocked() {
    if (!s_pplayer) return;
    if (s_pplayer->joinable()) s_pplayer->join();
    delete s_pplayer;
    s_pplayer = nullptr;
}

}  // namespace

bool SoundLoad(std::string* a_pName) {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (a_pName) *a_pName = kLibrary;
    if (s_alsa.hLibrary) return true;
    s_alsa.hLibrary = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!s_alsa.hLibrary) {
        SetLastError(kErrModNotFound);
        return false;
    }
    if (!Find(&s_alsa.open, "snd_pcm_open") || !Find(&s_alsa.setParams, "snd_pcm_set_params") ||
        !Find(&s_alsa.writei, "snd_pcm_writei") || !Find(&s_alsa.recover, "snd_pcm_recover") ||
        !Find(&s_alsa.drain, "snd_pcm_drain") || !Find(&s_alsa.drop, "snd_pcm_drop") ||
        !Find(&s_alsa.close, "snd_pcm_close") || !Find(&s_alsa.setErrorHandler, "snd_lib_error_set_handler")) {
        ::dlclose(s_alsa.hLibrary);
        s_alsa = Alsa{};
        SetLastError(kErrProcNotFound);
        return false;
    }
    s_alsa.setErrorHandler(QuietErrors);
    SetLastError(ERR_SUCCESS);
    return true;
}

SoundStart SoundPlay(const char* a_szPath, std::string* a_pDevice) {
    if (a_pDevice) *a_pDevice = kDevice;
    std::lock_guard<std::mutex> lock(s_mutex);
    s_bStop = true;
    JoinLocked();
    s_bStop = false;
    std::vector<uint8_t> bytes;
    WaveSound wave;
    if (!s_alsa.hLibrary || !ReadSound(a_szPath, &bytes) ||
        WaveParse(bytes.data(), bytes.size(), &wave) != WaveStatus::Ok) {
        SetLastError(kErrInvalidData);
        return SoundStart::Unusable;
    }
    snd_pcm_t* pcm = nullptr;
    if (s_alsa.open(&pcm, kDevice, SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        SetLastError(ERR_NOT_SUPPORTED);
        return SoundStart::NoDevice;
    }
    if (s_alsa.setParams(pcm, FormatOf(wave), SND_PCM_ACCESS_RW_INTERLEAVED, wave.u16Channels, wave.u32SampleRate, 1,
                         kLatencyMicroseconds) < 0) {
        s_alsa.close(pcm);
        SetLastError(ERR_NOT_SUPPORTED);
        return SoundStart::Failed;
    }
    s_pplayer = new std::thread(Play, pcm, std::move(bytes), wave);
    SetLastError(ERR_SUCCESS);
    return SoundStart::Started;
}

void SoundStop() {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_bStop = true;
    JoinLocked();
    s_bStop = false;
}

void SoundWait() {
    std::lock_guard<std::mutex> lock(s_mutex);
    JoinLocked();
}

void SoundUnload() {
    std::lock_guard<std::mutex> lock(s_mutex);
    // The player must be gone before its code is.
    s_bStop = true;
    JoinLocked();
    s_bStop = false;
    if (s_alsa.hLibrary) ::dlclose(s_alsa.hLibrary);
    s_alsa = Alsa{};
}

}  // namespace osplat
