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

// The process's integrity class, computed once and kept: 1 low in protected
// mode, 2 low, 3 medium in protected mode, 4 medium, 5 high in protected mode,
// 6 high or system. Linux: 6 for effective uid 0, else 4.
int IntegrityClass();
// The back end's reading of the class, which IntegrityClass keeps.
int IntegrityClassCompute();

// "undefined", "protected-low", "low", "protected-medium", "medium",
// "protected-high", "high", "last" for 0..7; null outside.
const char* IntegrityClassName(int a_iClass);

// True for a low-integrity process in the browser's protected mode (class 1).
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
