// Log levels and Debug bits shared by every service.
#pragma once
#include <cstdint>

// Levels passed to LogPrintf.
constexpr uint32_t OS_LOG_ERROR = 0x1;
constexpr uint32_t OS_LOG_DETAIL = 0x2;
constexpr uint32_t OS_LOG_INFO = 0x4;
constexpr uint32_t OS_LOG_SELECTED = 0x8;
constexpr uint32_t OS_LOG_FLUSHNOW = 0x10;  // may be added to any level
constexpr uint32_t OS_LOG_EXTRA = 0x20;
constexpr uint32_t OS_LOG_ASSERT = 0x40;
constexpr uint32_t OS_LOG_PROCESS = 0x80;
constexpr uint32_t OS_LOG_MEMORY = 0x100;
constexpr uint32_t OS_LOG_MEMORYVIRTUAL = 0x1100;
constexpr uint32_t OS_LOG_MEMORY8100 = 0x8100;
constexpr uint32_t OS_LOG_MEMORY8200 = 0x8200;

// Debug bits (the Debug value is the OR of the configured numbers).
constexpr uint32_t OS_LOG_APPEND = 0x2;
constexpr uint32_t OS_LOG_FLUSH = 0x4;
constexpr uint32_t OS_LOG_ONLYSELECTED = 0x10;
constexpr uint32_t OS_LOG_NOTIMES = 0x20;
constexpr uint32_t OS_LOG_ONLYMEMORY = 0x40;
constexpr uint32_t OS_LOG_MARK = 0x100;
constexpr uint32_t OS_LOG_HEAPCHECK = 0x200;
constexpr uint32_t OS_LOG_LEVEL32 = 0x400;
constexpr uint32_t OS_LOG_ESSENTIAL = 0x800;
