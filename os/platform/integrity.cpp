#include "os/platform/process.h"

namespace osplat {

int IntegrityClass() {
    // Read once: a process that later changes its effective user (or drops
    // a privilege) keeps the class it started with, on both systems.
    static const int s_class = IntegrityClassCompute();
    return s_class;
}

const char* IntegrityClassName(int a_iClass) {
    static const char* const s_names[] = {"undefined",        "protected-low",  "low",
                                          "protected-medium", "medium",         "protected-high",
                                          "high",             "last"};
    if (a_iClass < 0 || a_iClass > 7) return nullptr;
    return s_names[a_iClass];
}

}  // namespace osplat
