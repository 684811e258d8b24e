// System information: the hardware description, the network time and the
// host name, logged with their item names when the log is enabled.
#define OS_LOG_UNIT "os_cossysinfo"
#include "os/system/sysinfo.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "os/include/spinlock.h"
#include "os/log/log.h"
#include "os/platform/hardware.h"
#include "os/platform/registry.h"
#include "os/system/identify.h"

namespace {

OsSpinLockWord s_u32GatherLock{0};
std::atomic<bool> s_bGathered{false};
// Gathered under the lock, read only after s_bGathered: the tables are
// written once and then only read.
osplat::HwInfo s_info;
bool s_bFilled = false;  // s_info written since it was last cleared
bool s_bDisks = false, s_bVolumes = false, s_bVideos = false;

const char* StepName(osplat::HwStep a_step) {
    switch (a_step) {
        case osplat::HwStep::CoInitializeEx: return "CoInitializeEx";
        case osplat::HwStep::CoInitializeSecurity: return "CoInitializeSecurity";
        case osplat::HwStep::CoCreateInstance: return "CoCreateInstance";
        case osplat::HwStep::ConnectServer: return "ConnectServer";
        default: return "CoSetProxyBlanket";
    }
}

void LogGathered() {
    if (!OsLogEnabled()) return;
    OSLOG(OS_LOG_INFO, "OS_CFGINFO_BOARD_MANUFACTURER.........%s", s_info.board.szManufacturer);
    OSLOG(OS_LOG_INFO, "OS_CFGINFO_BOARD_MODEL................%s", s_info.board.szModel);
    OSLOG(OS_LOG_INFO, "OS_CFGINFO_BOARD_SERIALNUMBER.........%s", s_info.board.szSerialNumber);
    OSLOG(OS_LOG_INFO, "OS_CFGINFO_BOARD_VERSION..............%s", s_info.board.szVersion);
    if (s_bDisks) {
        OSLOG(OS_LOG_INFO, "OS_CFGINFO_DISK_MANUFACTURER..........%s", s_info.disks[0].szManufacturer);
        OSLOG(OS_LOG_INFO, "OS_CFGINFO_DISK_MODEL.................%s", s_info.disks[0].szModel);
        OSLOG(OS_LOG_INFO, "OS_CFGINFO_DISK_SERIALNUMBER..........%s", s_info.disks[0].szSerialNumber);
    }
    if (s_bVolumes) {
        OSLOG(OS_LOG_INFO, "OS_CFGINFO_VOLUME_DEVICEID............%s", s_info.volumes[0].szDeviceId);
        OSLOG(OS_LOG_INFO, "OS_CFGINFO_VOLUME_SERIALNUMBER........%s", s_info.volumes[0].szSerialNumber);
        OSLOG(OS_LOG_INFO, "OS_CFGINFO_VOLUME_ISSYSTEM............%d", static_cast<int>(s_info.volumes[0].u8IsSystem));
    }
    if (s_bVideos) OSLOG(OS_LOG_INFO, "OS_CFGINFO_VIDEO_DESCRIPTION..........%s", s_info.videos[0].szDescription);
}

void GatherNow() {
    osplat::HwStep step = osplat::HwStep::None;
    uint32_t result = 0;
    s_bFilled = true;
    if (!osplat::HwGather(&s_info, &step, &result)) {
        std::memset(&s_info, 0, sizeof(s_info));
        OSLOG(OS_LOG_ERROR, "%s failed...0x%x", StepName(step), result);
        return;
    }
    if (s_info.u32BoardResult) OSLOG(OS_LOG_ERROR, "ExecQuery(Win32_BaseBoard) failed...0x%x", s_info.u32BoardResult);
    s_bDisks = s_info.u32DiskResult == 0;
    if (!s_bDisks) OSLOG(OS_LOG_ERROR, "ExecQuery(Win32_DiskDrive) failed...0x%x", s_info.u32DiskResult);
    s_bVolumes = s_info.u32VolumeResult == 0;
    if (!s_bVolumes) OSLOG(OS_LOG_ERROR, "ExecQuery(Win32_LogicalDisk) failed...0x%x", s_info.u32VolumeResult);
    s_bVideos = s_info.u32VideoResult == 0;
    if (!s_bVideos) OSLOG(OS_LOG_ERROR, "ExecQuery(Win32_VideoController) failed...0x%x", s_info.u32VideoResult);
    LogGathered();
}

const char* NoneIfEmpty(const char* a_szValue) { return *a_szValue ? a_szValue : "***none***"; }

}  // namespace

void GatherWmiInfo() {
    if (s_bGathered.load(std::memory_order_acquire)) return;
    OsSpinLockAcquire(&s_u32GatherLock);
    if (!s_bGathered.load(std::memory_order_relaxed)) {
        GatherNow();
        s_bGathered.store(true, std::memory_order_release);
    }
    OsSpinLockRelease(&s_u32GatherLock);
}

const char* SysInfoString(uint32_t a_u32Id, int32_t a_i32Index) {
    GatherWmiInfo();
    const char* kOut = "***outofbounds***";
    bool disk = s_bDisks && a_i32Index >= 0 && a_i32Index < s_info.i32Disks;
    bool volume = s_bVolumes && a_i32Index >= 0 && a_i32Index < s_info.i32Volumes;
    bool video = s_bVideos && a_i32Index >= 0 && a_i32Index < s_info.i32Videos;
    switch (a_u32Id) {
        case OS_CFGINFO_BOARD_MANUFACTURER: return NoneIfEmpty(s_info.board.szManufacturer);
        case OS_CFGINFO_BOARD_MODEL: return NoneIfEmpty(s_info.board.szModel);
        case OS_CFGINFO_BOARD_SERIALNUMBER: return NoneIfEmpty(s_info.board.szSerialNumber);
        case OS_CFGINFO_BOARD_VERSION: return NoneIfEmpty(s_info.board.szVersion);
        case OS_CFGINFO_DISK_MANUFACTURER: return disk ? s_info.disks[a_i32Index].szManufacturer : kOut;
        case OS_CFGINFO_DISK_MODEL: return disk ? s_info.disks[a_i32Index].szModel : kOut;
        case OS_CFGINFO_DISK_SERIALNUMBER: return disk ? s_info.disks[a_i32Index].szSerialNumber : kOut;
        case OS_CFGINFO_VOLUME_DEVICEID: return volume ? s_info.volumes[a_i32Index].szDeviceId : kOut;
        case OS_CFGINFO_VOLUME_SERIALNUMBER: return volume ? s_info.volumes[a_i32Index].szSerialNumber : kOut;
        case OS_CFGINFO_VIDEO_DESCRIPTION: return video ? s_info.videos[a_i32Index].szDescription : kOut;
        default: return "***none***";
    }
}

uint8_t SysInfoVolumeIsSystem(int32_t a_i32Index) {
    GatherWmiInfo();
    return s_bVolumes && a_i32Index >= 0 && a_i32Index < s_info.i32Volumes ? s_info.volumes[a_i32Index].u8IsSystem : 0;
}

void SysInfoFree(bool a_bAllowAgain) {
    OsSpinLockAcquire(&s_u32GatherLock);
    // Tables never gathered are still zero: clearing them would only make the
    // system hand this process pages it never needed.
    if (s_bFilled) std::memset(&s_info, 0, sizeof(s_info));
    s_bFilled = false;
    s_bDisks = s_bVolumes = s_bVideos = false;
    if (a_bAllowAgain) s_bGathered.store(false, std::memory_order_release);
    OsSpinLockRelease(&s_u32GatherLock);
}

const char* GetNetworkTime(const char* a_szServer) {
    // One buffer per thread: another thread's request never rewrites the
    // text this one is reading.
    thread_local char t_szTime[128];
    char server[256] = {};
    if (a_szServer && *a_szServer) {
        std::snprintf(server, sizeof(server), "%s", a_szServer);
    } else {
        static const char kKey[] = "SYSTEM\\CurrentControlSet\\services\\W32Time\\Parameters";
        uint32_t error = 0;
        size_t read = 0;
        bool opened = osplat::RegistryOpenKey(osplat::RegistryHive::LocalMachine, kKey, &error);
        bool valued = opened && osplat::RegistryReadValue(osplat::RegistryHive::LocalMachine, kKey, "NtpServer", server,
                                                          sizeof(server) - 1, &read, &error);
        if (valued) {
            // The value need not end in a terminator: cut at what was read.
            server[read < sizeof(server) - 1 ? read : sizeof(server) - 1] = '\0';
            if (char* comma = std::strchr(server, ',')) *comma = '\0';  // the flags after the name
        } else if (!osplat::HwConfiguredTimeServer(server, sizeof(server))) {
            // Neither the layer's setting nor the system's time service
            // names a server.
            if (!opened)
                OSLOG(OS_LOG_ERROR, "RegOpenKeyExW failed...");
            else
                OSLOG(OS_LOG_ERROR, "RegQueryValueExW failed...");
            return nullptr;
        }
    }
    osplat::HwNetworkTime time = {};
    osplat::HwTimeStep step = osplat::HwTimeStep::None;
    if (!osplat::HwNetworkTimeQuery(server, &time, &step)) {
        switch (step) {
            case osplat::HwTimeStep::Library: OSLOG(OS_LOG_ERROR, "LoadLibraryW failed..."); break;
            case osplat::HwTimeStep::Lookup: OSLOG(OS_LOG_ERROR, "GetProcAddress failed..."); break;
            default: OSLOG(OS_LOG_ERROR, "NetRemoteTOD failed..."); break;
        }
        return nullptr;
    }
    // Hundredths of a second, shown as milliseconds.
    std::snprintf(t_szTime, sizeof(t_szTime), "%04d-%02d-%02d %02d:%02d:%02d.%03d", time.u16Year, time.u16Month,
                  time.u16Day, time.u16Hour, time.u16Minute, time.u16Second, time.u16Hundredths * 10);
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "OS_CFGINFO_NETWORK_TIME...............%s", t_szTime);
    return t_szTime;
}

const char* GetHostName() {
    thread_local char t_szHost[512];
    std::memset(t_szHost, 0, sizeof(t_szHost));
    if (!osplat::HwHostName(t_szHost, sizeof(t_szHost) - 1)) t_szHost[0] = '\0';
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "OS_CFGINFO_NETWORK_HOSTNAME...........%s", t_szHost);
    return t_szHost;
}
