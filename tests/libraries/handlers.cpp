// A library of handlers for the lookup by short name: static members and
// global functions, with and without a namespace, and one plain export.
#include <cstdint>

#include "os/include/status.h"
#include "os/platform/export.h"

struct OsXmlCallback;

struct SimCallback {
    int32_t lValue;
};

class Lib {
public:
    static OS_EXPORT_SYMBOL EOSSTS Lib_OnStart(OsXmlCallback* a_pcallback) {
        return a_pcallback ? EOSSTS_SUCCESS : EOSSTS_INVALIDARG;
    }

protected:
    static OS_EXPORT_SYMBOL EOSSTS Lib_Guarded(SimCallback* a_pcallback) {
        a_pcallback->lValue += 2;
        return EOSSTS_SUCCESS;
    }
};

namespace Ns {

class Sim {
public:
    static OS_EXPORT_SYMBOL EOSSTS Sim_Step(SimCallback* a_pcallback) {
        a_pcallback->lValue += 10;
        return EOSSTS_SUCCESS;
    }
};

OS_EXPORT_SYMBOL EOSSTS Glob_Step(SimCallback* a_pcallback) {
    a_pcallback->lValue += 100;
    return EOSSTS_SUCCESS;
}

}  // namespace Ns

OS_EXPORT_SYMBOL EOSSTS Sim_Step(SimCallback* a_pcallback) {
    a_pcallback->lValue += 1000;
    return EOSSTS_SUCCESS;
}

extern "C" OS_EXPORT_SYMBOL int32_t HandlersPlain() { return 42; }
