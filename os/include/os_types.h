// The shared types of the layer in one include.
#pragma once
#include "os/include/os_entity.h"
#include "os/include/os_loglevels.h"
#include "os/include/os_spinlock.h"
#include "os/include/os_status.h"
#include "os/include/os_timerecord.h"

constexpr int OS_PATH_SIZE = 260;
constexpr int OS_NAME_SIZE = 64;
constexpr int OS_FILTER_SIZE = 128;
