// Shared libraries: loading, attaching to one already in the process,
// procedure lookup and the program's own module.
#pragma once

namespace osplat {

// Loads a library (a new reference). A name whose last component has no
// extension gets the system's library extension. With a_bOwnFolder the
// library's own folder is searched for its dependencies. A_pbThrew is set
// when the library's start-up raised an exception (contained, a failure).
// Null on failure, with the last error set.
void* LibraryLoad(const char* a_szName, bool a_bOwnFolder, bool* a_pbThrew);

// The module of that name already in the process, without a new reference;
// null when it is not loaded.
void* LibraryAttach(const char* a_szName);

// Gives back a reference taken by LibraryLoad.
void LibraryFree(void* a_hModule);

// The export of exactly that name, or null.
void* LibraryProc(void* a_hModule, const char* a_szName);

// The running program's module.
void* LibraryApplication();

// ".dll" or ".so".
const char* LibraryExtension();

}  // namespace osplat
