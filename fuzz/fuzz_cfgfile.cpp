// The configuration file's lines and the profile files' lines from arbitrary
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/cfg/cfg_parts_impl.h"
#include "os/cfg/caller_impl.h"
#include "os/cfg/cfg.h"
#include "os/cfg/cfg_impl.h"
#include "os/mem/mem.h"
#include "fuzz/work_folder.h"

namespace {

COsCfg* Store() {
    static COsCfg* store = [] {
        setenv("ZRN_APPDATADIR", fuzzwork::Folder("cfg").c_str(), 1);
        new COsMem(OS_MEM_METHOD_MALLOC, 1);
        return new COsCfg("fuzz", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
    }();
    return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    COsCfg* cfg = Store();
    static COsCfgImpl* impl = new COsCfgImpl();
    std::string text(reinterpret_cast<const char*>(a_data), a_size);
    std::memset(impl->m_apszSlot, 0, sizeof(impl->m_apszSlot));
    CfgApplyFileText(impl, text.data());

    // The same bytes as a profile file, read and changed.
    static std::string file = std::string(std::getenv("ZRN_APPDATADIR")) + "/fuzz.ini";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(a_data, 1, a_size, f);
    std::fclose(f);
    ProfileFreeAll();
    char out[64];
    cfg->ProfileGetString(file.c_str(), "main", "root", out, sizeof(out));
    cfg->ProfileGetString(file.c_str(), "main", "@3", out, sizeof(out));
    cfg->ProfileSetString(file.c_str(), "main", "root", "value");
    cfg->ProfileDeleteKey(file.c_str(), "s", "k");
    cfg->ProfileGetString(file.c_str(), "main", "root", out, sizeof(out));
    return 0;
}
