#include "os/platform/folders.h"

#include <cstdlib>

#include "os/platform/error.h"

namespace osplat {

bool CommonAppDataFolder(std::string& a_path) {
    a_path = "/var/lib";
    SetLastError(ERR_SUCCESS);
    return true;
}

bool DesktopFolder(std::string& a_path) {
    a_path.clear();
    const char* xdg = std::getenv("XDG_DESKTOP_DIR");
    if (xdg && *xdg) {
        a_path = xdg;
        return true;
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) return false;
    a_path = std::string(home) + "/Desktop";
    return true;
}

bool LocalLowFolder(std::string& a_path) {
    a_path.clear();
    return false;
}

bool InternetCacheFolder(std::string& a_path) {
    a_path.clear();
    return false;
}

bool SystemDirectory(std::string& a_path) {
    a_path = "/usr/lib";
    return true;
}

bool MultimediaDirectory(std::string& a_path) {
    a_path = "/usr/share/sounds";
    return true;
}

bool PathsIgnoreCase() { return false; }

}  // namespace osplat
