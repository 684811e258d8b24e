// Status codes returned by every operation of the layer that can fail.
#pragma once
#include <cstdint>

enum EOSSTS : int32_t {
    EOSSTS_SUCCESS = 0,
    EOSSTS_FAILURE = 1,            // also: a front whose implementation is missing
    EOSSTS_BUFFERTOOSMALL = 2,
    EOSSTS_INVALIDARG = 3,         // bad argument, out of range, or file not open
    EOSSTS_BUSY = 4,               // busy, or a byte range locked by another holder
    EOSSTS_TIMEOUT = 5,
    EOSSTS_NOMORENAMES = 6,
    EOSSTS_LOCKED = 9,
    EOSSTS_NOTLOCKED = 10,
    EOSSTS_ABANDONED = 13,         // a watched process ended or a mutex was abandoned
    EOSSTS_NOTFOUND = 257,         // not found, or no more entries
    EOSSTS_ACCESSDENIED = 258,
    EOSSTS_CANNOTCREATE = 259,
    EOSSTS_SHARINGVIOLATION = 260,
    EOSSTS_ALREADYEXISTS = 261,
    EOSSTS_LOGDIRNOTCREATED = 262  // the store's marker: the log directory has not been created
};
