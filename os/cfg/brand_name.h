// The brand root names one folder under the machine-wide folder, and the
// installer runs with full rights: whatever its source (the utility's
// argument, "ZRN_COMPANYNAMESHORT", the BRAND resource), it must be one plain
// folder name.
#pragma once

// Null when the name is acceptable, else why not ("is empty", ...).
const char* CfgBrandRootProblem(const char* a_szBrand);
