// Well-known folders of the machine.
#pragma once
#include <string>

namespace osplat {

// The machine-wide application-data folder (Windows: CSIDL_COMMON_APPDATA;
// Linux: /var/lib).
bool CommonAppDataFolder(std::string& a_path);

}  // namespace osplat
