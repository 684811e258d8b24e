// The shared types of the layer in one include.
#pragma once
#include "os/include/entity.h"
#include "os/include/loglevels.h"
#include "os/include/spinlock.h"
#include "os/include/status.h"
#include "os/include/timerecord.h"

constexpr int OS_PATH_SIZE = 260;
constexpr int OS_NAME_SIZE = 64;
constexpr int OS_FILTER_SIZE = 128;
