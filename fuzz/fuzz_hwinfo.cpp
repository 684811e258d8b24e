// The hardware description's text sources from arbitrary bytes: the mount
// table, pci.ids and a board field, read from a machine tree of our own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/platform/hardware.h"
#include "fuzz/work_folder.h"

namespace {

const std::string& Root() {
    static const std::string root = [] {
        std::string base = fuzzwork::Folder("hw");
        for (const char* dir : {"/proc", "/usr", "/usr/share", "/usr/share/misc", "/sys", "/sys/class", "/sys/class/dmi",
                                "/sys/class/dmi/id", "/sys/class/drm", "/sys/class/drm/card0",
                                "/sys/class/drm/card0/device"})
            mkdir((base + dir).c_str(), 0700);
        std::FILE* f = std::fopen((base + "/sys/class/drm/card0/device/vendor").c_str(), "w");
        if (f) std::fputs("0x8086\n", f), std::fclose(f);
        osplat::HwSetRootOverride(base.c_str());
        return base;
    }();
    return root;
}

// One write each, without a stream's buffer per file.
void Write(const std::string& a_path, const uint8_t* a_data, size_t a_size) {
    int fd = ::open(a_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (a_size && ::write(fd, a_data, a_size) != static_cast<ssize_t>(a_size)) std::abort();
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    const std::string& root = Root();
    Write(root + "/proc/mounts", a_data, a_size);
    Write(root + "/usr/share/misc/pci.ids", a_data, a_size);
    Write(root + "/sys/class/drm/card0/device/device", a_data, a_size);
    Write(root + "/sys/class/dmi/id/board_name", a_data, a_size);
    static osplat::HwInfo info;
    osplat::HwStep step;
    uint32_t result = 0;
    osplat::HwGather(&info, &step, &result);
    return 0;
}
