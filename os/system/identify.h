// OS identification, computed once per process: version by bisection,
// name and ordinal, processors, memory status, and the item getters.
#pragma once
#include <cstdint>

#include "os/platform/osversion.h"

constexpr uint32_t OS_CFGINFO_OS_BUILDSTRING = 1;
constexpr uint32_t OS_CFGINFO_OS_NAMESTRING = 2;
constexpr uint32_t OS_CFGINFO_OS_VERSIONSTRING = 3;
constexpr uint32_t OS_CFGINFO_OS_KERNELVERSIONSTRING = 4;
constexpr uint32_t OS_CFGINFO_OS_IDENTIFIED = 7;
constexpr uint32_t OS_CFGINFO_OS_ORDINAL = 8;
constexpr uint32_t OS_CFGINFO_MEM_TOTALPHYSICAL = 9;
constexpr uint32_t OS_CFGINFO_MEM_AVAILABLEPHYSICAL = 10;
constexpr uint32_t OS_CFGINFO_MEM_TOTALVIRTUAL = 11;
constexpr uint32_t OS_CFGINFO_MEM_AVAILABLEVIRTUAL = 12;
constexpr uint32_t OS_CFGINFO_MEM_TOTALPAGEFILE = 13;
constexpr uint32_t OS_CFGINFO_MEM_AVAILABLEPAGEFILE = 14;
constexpr uint32_t OS_CFGINFO_MEM_LOAD = 15;
constexpr uint32_t OS_CFGINFO_CPU_CACHESIZE = 16;
constexpr uint32_t OS_CFGINFO_CPU_FAMILY = 17;
constexpr uint32_t OS_CFGINFO_CPU_IS_FPU = 18;
constexpr uint32_t OS_CFGINFO_CPU_IS_MMX = 19;
constexpr uint32_t OS_CFGINFO_CPU_IS_SSE = 20;
constexpr uint32_t OS_CFGINFO_CPU_IS_SSE2 = 21;
constexpr uint32_t OS_CFGINFO_CPU_IS_SSE3 = 22;
constexpr uint32_t OS_CFGINFO_CPU_IS_SSSE3 = 23;
constexpr uint32_t OS_CFGINFO_CPU_IS_SSE41 = 24;
constexpr uint32_t OS_CFGINFO_CPU_IS_SSE42 = 25;
constexpr uint32_t OS_CFGINFO_CPU_IS_SSE4A = 26;
constexpr uint32_t OS_CFGINFO_CPU_IS_POPCNT = 27;
constexpr uint32_t OS_CFGINFO_CPU_IS_3DNOW = 28;
constexpr uint32_t OS_CFGINFO_CPU_LEVEL = 29;
constexpr uint32_t OS_CFGINFO_CPU_MODEL = 30;
constexpr uint32_t OS_CFGINFO_CPU_MHZ = 31;
constexpr uint32_t OS_CFGINFO_CPU_MODELSTRING = 32;
constexpr uint32_t OS_CFGINFO_CPU_STEPPING = 33;
constexpr uint32_t OS_CFGINFO_CPU_TOTAL = 34;
constexpr uint32_t OS_CFGINFO_CPU_VENDORSTRING = 35;
constexpr uint32_t OS_CFGINFO_CPU_PROCESSBITS = 36;
constexpr uint32_t OS_CFGINFO_CPU_MACHINEBITS = 37;
constexpr uint32_t OS_CFGINFO_CPU_IS_HYPERTHREADING = 38;
constexpr uint32_t OS_CFGINFO_BOARD_MANUFACTURER = 39;
constexpr uint32_t OS_CFGINFO_BOARD_MODEL = 40;
constexpr uint32_t OS_CFGINFO_BOARD_SERIALNUMBER = 41;
constexpr uint32_t OS_CFGINFO_BOARD_VERSION = 42;
constexpr uint32_t OS_CFGINFO_DISK_MANUFACTURER = 43;
constexpr uint32_t OS_CFGINFO_DISK_MODEL = 44;
constexpr uint32_t OS_CFGINFO_DISK_SERIALNUMBER = 45;
constexpr uint32_t OS_CFGINFO_VOLUME_DEVICEID = 46;
constexpr uint32_t OS_CFGINFO_VOLUME_SERIALNUMBER = 47;
constexpr uint32_t OS_CFGINFO_VOLUME_ISSYSTEM = 48;
constexpr uint32_t OS_CFGINFO_VIDEO_DESCRIPTION = 49;
constexpr uint32_t OS_CFGINFO_NETWORK_TIME = 50;
constexpr uint32_t OS_CFGINFO_NETWORK_HOSTNAME = 51;

// The verifier the bisection asks; the platform's by default.
using OsVersionVerifier = bool (*)(const osplat::OsVersionRecord*, uint32_t, uint8_t);

// Fills the record field by field; 1 when every field was found, else 0.
int32_t GetVersionByBisection(osplat::OsVersionRecord* a_posversion, OsVersionVerifier a_verifier = nullptr);

// Name (into a_szName) and ordinal of a Windows version record.
int32_t OsNameFromVersion(const osplat::OsVersionRecord* a_posversion, char* a_szName, uint32_t a_u32Size);

// 0 when the record verifies under the first condition mask, 1 under the
// second, else -1. Condition masks are laid out as VerSetConditionMask makes them.
int32_t OsVersionCompare(const osplat::OsVersionRecord* a_posversion, uint32_t a_u32TypeMask, uint64_t a_u64First,
                         uint64_t a_u64Second, OsVersionVerifier a_verifier = nullptr);

// Cores per package from processor identification leaf 4, else 1.
int32_t OsCoreCount();

void IdentifyOs();
void RefreshMemoryStatus();

uint8_t GetInfoFlag(uint32_t a_u32Id, int32_t a_i32Index);
int32_t GetInfoInt(uint32_t a_u32Id, int32_t a_i32Index);
int64_t GetInfoInt64(uint32_t a_u32Id, int32_t a_i32Index);
const char* GetInfoString(uint32_t a_u32Id, int32_t a_i32Index);

// Identifies the running system once; later calls reuse the result.
void OsIdentify();
// The operating-system name text ("Win7", "Linux0515", ...).
const char* OsIdentifyGetOsName();
// Zeroes the identification record so that it is computed again.
void OsIdentifyReset();
