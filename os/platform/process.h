// Identity of the running process and thread, the program's module, and
// starting a program and waiting for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace osplat {

uint64_t ProcessId();
uint64_t ThreadId();

// Full path of the running program's executable, UTF-8.
bool ModulePath(std::string& a_path);

bool IsDebuggerAttached();

// True for a low-integrity process in the browser's protected mode (Windows
// only; never on Linux).
bool IsLowIntegrityProtectedMode();

// True when a module (shared library) of that file name, compared ignoring
// case, is loaded in this process.
bool IsModuleLoaded(const char* a_szFileName);

// The command line as UTF-8 arguments (Windows: from the wide command line,
// so names outside the ANSI code page survive).
std::vector<std::string> CommandLineArgs(int a_argc, char** a_argv);

// Runs a program with these arguments, standard output and error sent to the
// given files (null: inherited), and waits. False when it could not start.
bool SpawnAndWait(const std::vector<std::string>& a_args, const char* a_szStdout,
                  const char* a_szStderr, int* a_piExitCode);

}  // namespace osplat
