// File-system primitives the services build on.
#pragma once

namespace osplat {

// Removes a directory only when it is empty.
bool RemoveDirectory(const char* a_szPath);

}  // namespace osplat
