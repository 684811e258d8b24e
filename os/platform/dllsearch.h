// Where the system looks for libraries that a program loads by name.
#pragma once

namespace osplat {

// Narrows the search of libraries loaded by name, for a process the layer
// owns, to the system folder and the folders added on purpose (Windows);
// the program's own folder and the current folder are no longer searched for
// the system's libraries. Nothing to narrow on Linux. False when the system
// cannot narrow it.
bool LibrarySearchRestrict();

}  // namespace osplat
