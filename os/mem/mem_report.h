// Memory reports written into the log directory on demand.
#pragma once

// Writes the memory report under this file name.
void OsMemReportWrite(const char* a_szName);
