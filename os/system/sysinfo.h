// System information: the hardware description gathered once per process,
// the network time and the host name, served through the information
// getters (items 39 to 51).
#pragma once
#include <cstdint>

// Gathers board, disks, volumes and video controllers once per process; a
// second caller arriving meanwhile waits for the first. Later calls do nothing.
void GatherWmiInfo();

// The time of the server ("host[:port]"; null or empty: the configured time
// server), "%04d-%02d-%02d %02d:%02d:%02d.%03d" in UTC; null on failure.
// The text lives in a buffer of the calling thread.
const char* GetNetworkTime(const char* a_szServer);

// The fully qualified host name (empty when it cannot be read), in a buffer
// of the calling thread.
const char* GetHostName();

// Items 39 to 47 and 49 for an index: "***none***" for an empty board value,
// "***outofbounds***" past the end of a table (or without one).
const char* SysInfoString(uint32_t a_u32Id, int32_t a_i32Index);
// Item 48: 1 for the system volume.
uint8_t SysInfoVolumeIsSystem(int32_t a_i32Index);

// Releases the tables; the values read as never gathered, and gathering is
// not tried again in this process unless a_bAllowAgain (tests).
void SysInfoFree(bool a_bAllowAgain = false);
