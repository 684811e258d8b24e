// The arguments document that processes and libraries of the family hand to
// each other through the environment.
#pragma once
#include <cstddef>
#include <cstdint>

// Name of this thread's variable, "ZRN_OSSERVICESARGUMENTS_%llx_%llx".
void OsArgumentsThreadVariable(char* a_szName, size_t a_sizeName);
// The same name for a given process and thread.
void OsArgumentsThreadVariableFor(uint64_t a_u64Process, uint64_t a_u64Thread, char* a_szName, size_t a_sizeName);

void OsArgumentsCompose(const char* a_szLogPath, const char* a_szLogModel, const char* a_szLevel,
                        const char* a_szSource, const char* a_szRootPath, bool a_bFromInterfaceOpen,
                        bool a_bForceSetAccess);
void OsArgumentsPublish();
void OsArgumentsLoadInherited();
void OsArgumentsWithdraw();

// A host application's request to open a library of the family: unless the
// family's arguments are already inherited, compose and publish them from
// the request and become the environment owner.
void OsArgumentsInterfaceOpen(const char* a_szDocument);
