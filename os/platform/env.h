// The process environment. Names and values cross the seam as UTF-8; the
// wide forms take and give UTF-16.
#pragma once
#include <string>
#include <vector>

namespace osplat {

// False when the variable is not set (last error 203).
bool EnvGet(const char* a_szName, std::string& a_value);
bool EnvGetWide(const std::u16string& a_name, std::u16string& a_value);

// A null value removes the variable.
bool EnvSet(const char* a_szName, const char* a_szValue);
bool EnvSetWide(const std::u16string& a_name, const std::u16string* a_pvalue);
bool EnvRemove(const char* a_szName);

// Every variable as "NAME=value", in the environment's own order.
std::vector<std::string> EnvList();

}  // namespace osplat
