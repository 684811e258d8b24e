/*
 * Supplies the POSIX path rules and tests whether a path names an entry directly inside a base
 * folder, comparing resolved folders so that links and ".." in the parent do not mislead it.
 */
#include "os/platform/path.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace osplat {

char OsPathSeparator() { return '/'; }

size_t OsPathDriveLength(const char*) { return 0; }

namespace {

bool Resolve(const std::string& a_path, std::string& a_out) {
    char* resolved = ::realpath(a_path.c_str(), nullptr);
    if (!resolved) return false;
    a_out = resolved;
    std::free(resolved);
    return true;
}

}  // namespace

// Only the parent is resolved, so the entry itself need not exist. "/a/b/" is trimmed to "/a/b"
// and its parent "/a" must be the base; "/a/b/c" is not below "/a" here. A bare name without a
// slash fails.
bool PathLiesBelow(const char* a_szBase, const char* a_szPath) {
    if (!a_szBase || !a_szPath || !*a_szBase || !*a_szPath) return false;
    std::string path = a_szPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    std::string last = path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return false;
    std::string base, parent;
    if (!Resolve(a_szBase, base)) return false;
    std::string above = slash == 0 ? "/" : path.substr(0, slash);
    std::string named = a_szBase;
    while (named.size() > 1 && named.back() == '/') named.pop_back();
    // The same text resolves the same way: once is enough.
    if (above == named) return true;
    return Resolve(above, parent) && base == parent;
}

}  // namespace osplat
