// The layer's one start-up and shut-down path, called first and last by every
// program built on it.
#pragma once

// a_szArguments: a host's document holding its local configuration tables,
// or null.
void OsServicesStart(const char* a_szArguments);
void OsServicesStop();
