// Well-known folders of the machine and of the user.
#pragma once
#include <string>

namespace osplat {

// The machine-wide application-data folder (Windows: CSIDL_COMMON_APPDATA;
// Linux: /var/lib).
bool CommonAppDataFolder(std::string& a_path);

// The user's desktop folder (Linux: $XDG_DESKTOP_DIR, else $HOME/Desktop);
// false when there is none.
bool DesktopFolder(std::string& a_path);

// The local-low application-data and internet-cache folders, available on
// Windows only while the shell is loaded in the process; false on Linux.
bool LocalLowFolder(std::string& a_path);
bool InternetCacheFolder(std::string& a_path);

// The system directory (Linux: /usr/lib) and the system's sound folder
// (Windows: the Windows directory\media; Linux: /usr/share/sounds).
bool SystemDirectory(std::string& a_path);
bool MultimediaDirectory(std::string& a_path);

// True where file names are compared without regard to letter case.
bool PathsIgnoreCase();

}  // namespace osplat
