// The machine's hardware description and the network clock: base board,
// disk drives, volumes, video controllers, the host name, and the time of a
// time server.
//
// Windows: WMI (ROOT\CIMV2) and NetRemoteTOD. Linux: /sys/class/dmi/id,
// /sys/block, /proc/mounts with /dev/disk/by-uuid, /sys/class/drm named from
// pci.ids, and one SNTP request.
#pragma once
#include <cstdint>

namespace osplat {

constexpr int HW_TABLE_SIZE = 32;
constexpr int HW_TEXT_SIZE = 128;

struct HwBoard {
    char szManufacturer[HW_TEXT_SIZE];
    char szModel[HW_TEXT_SIZE];
    char szSerialNumber[HW_TEXT_SIZE];
    char szVersion[HW_TEXT_SIZE];
};
struct HwDisk {
    char szManufacturer[HW_TEXT_SIZE];
    char szModel[HW_TEXT_SIZE];
    char szSerialNumber[HW_TEXT_SIZE];
    bool bRemovable;
};
struct HwVolume {
    char szDeviceId[HW_TEXT_SIZE];
    char szSerialNumber[HW_TEXT_SIZE];
    uint8_t u8IsSystem;
};
struct HwVideo {
    char szDescription[HW_TEXT_SIZE];
};

// What one gathering found. A class whose query failed has its result code
// (nonzero) and no entries; the board keeps the last one reported.
struct HwInfo {
    uint32_t u32BoardResult;
    HwBoard board;
    uint32_t u32DiskResult;
    int32_t i32Disks;
    HwDisk disks[HW_TABLE_SIZE];
    uint32_t u32VolumeResult;
    int32_t i32Volumes;
    HwVolume volumes[HW_TABLE_SIZE];
    uint32_t u32VideoResult;
    int32_t i32Videos;
    HwVideo videos[HW_TABLE_SIZE];
};

// Which step of opening the description failed, before any class was asked.
enum class HwStep { None, CoInitializeEx, CoInitializeSecurity, CoCreateInstance, ConnectServer, CoSetProxyBlanket };

// Fills a_pinfo (zeroed first). False when the description could not be
// opened at all: *a_pstep and *a_pu32Result say where and why.
bool HwGather(HwInfo* a_pinfo, HwStep* a_pstep, uint32_t* a_pu32Result);

// Linux: reads /sys, /proc and /dev below this folder instead of "/" (null:
// the real ones), so tests can give a machine of their own.
void HwSetRootOverride(const char* a_szRoot);

// The fully qualified host name; false when it cannot be read.
bool HwHostName(char* a_szName, uint32_t a_u32Size);

// The time server the system's own time service is configured with, for
// when the layer's registry names none. Linux (below the root override):
// systemd-timesyncd's NTP=, then its FallbackNTP=, then the first "server"
// or "pool" line of chrony's or ntpd's file, then the fallback the stock
// timesyncd file documents as its built-in default. Windows: none (the time
// service's setting is the registry value itself). False when none is found.
bool HwConfiguredTimeServer(char* a_szServer, uint32_t a_u32Size);

// The network clock's answer, in UTC.
struct HwNetworkTime {
    uint16_t u16Year, u16Month, u16Day, u16Hour, u16Minute, u16Second;
    uint16_t u16Hundredths;
};
// (Not named after the calls: the Windows headers make macros of them.)
enum class HwTimeStep { None, Library, Lookup, Query };
// Asks the server ("host", "host:port", an IPv6 address, or "[IPv6
// address]:port") for its time. Linux: one SNTP request; a reply counts only when it is at least 48 bytes, comes from the
// server, is in server mode with a stratum of 1 to 15, no alarm, and echoes
// our transmit time.
bool HwNetworkTimeQuery(const char* a_szServer, HwNetworkTime* a_ptime, HwTimeStep* a_pstep);
// How long the query waits for the answer (default 2000 ms); for tests.
void HwSetNetworkTimeout(uint32_t a_u32Milliseconds);

}  // namespace osplat
