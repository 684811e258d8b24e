// File-system primitives the services build on.
#pragma once

namespace osplat {

// Removes a directory only when it is empty. (Not named RemoveDirectory:
// that is a macro of the Windows headers.)
bool RemoveEmptyDirectory(const char* a_szPath);

}  // namespace osplat
