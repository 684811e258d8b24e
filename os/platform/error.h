// The thread's last-error word, numbered as on Windows on every back end
// (2 file not found, 3 path not found, 5 access denied, 32 sharing violation,
// 80 file exists, 183 already exists, ...).
#pragma once
#include <cstdint>

namespace osplat {

constexpr uint32_t ERR_SUCCESS = 0;
constexpr uint32_t ERR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERR_ACCESS_DENIED = 5;
constexpr uint32_t ERR_INVALID_HANDLE = 6;
constexpr uint32_t ERR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERR_SHARING_VIOLATION = 32;
constexpr uint32_t ERR_LOCK_VIOLATION = 33;
constexpr uint32_t ERR_FILE_EXISTS = 80;
constexpr uint32_t ERR_INVALID_PARAMETER = 87;
constexpr uint32_t ERR_DISK_FULL = 112;
constexpr uint32_t ERR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERR_DIR_NOT_EMPTY = 145;
constexpr uint32_t ERR_BUSY = 170;
constexpr uint32_t ERR_ALREADY_EXISTS = 183;
constexpr uint32_t ERR_ENVVAR_NOT_FOUND = 203;
constexpr uint32_t ERR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t ERR_DIRECTORY = 267;
constexpr uint32_t ERR_NOT_SUPPORTED = 50;

uint32_t GetLastError();
void SetLastError(uint32_t a_u32Error);

}  // namespace osplat
