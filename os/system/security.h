// Access-control templates for shared directories and named objects.
#pragma once
#include <cstdint>

#include "os/include/types.h"
#include "os/platform/security.h"

extern const char* const OS_SECURITY_DIRECTORY_TEMPLATE;
extern const char* const OS_SECURITY_EVENT_TEMPLATE;
extern const char* const OS_SECURITY_MUTEX_TEMPLATE;
extern const char* const OS_SECURITY_LABEL;

// Builds the directory, event and mutex templates of this process.
void CreateSecurityTemplates(const char* a_szUniqueName);
void FreeSecurityTemplates();

// Never null; the record is zero when its template could not be built.
osplat::SecurityAttributes* GetDirectorySecurityAttributes();
osplat::SecurityAttributes* GetEventSecurityAttributes();
osplat::SecurityAttributes* GetMutexSecurityAttributes();

// The text a template is built from on this system (with the integrity
// label from ordinal 10 on).
void SecurityTemplateText(const char* a_szTemplate, int32_t a_i32Ordinal, char* a_szText, uint32_t a_u32Size);

// Applies the directory template to an existing file-system object; only
// access kind 3 does anything. On failure a_pu32Error, when given, gets the
// system's error word before it is cleared (0 when no system call failed).
EOSSTS SetDirectorySecurity(const char* a_szPath, int32_t a_i32Access, uint32_t* a_pu32Error = nullptr);

// Makes a folder that stood before the machine's own (SecurityTakeFolder),
// with a_pu32Error as above.
EOSSTS TakeDirectory(const char* a_szPath, uint32_t* a_pu32Error = nullptr);
