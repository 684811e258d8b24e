#include "os/cfg/os_cossecurity.h"

// The templates come with the access-control service; until then there is
// nothing to build or release.
void CreateSecurityTemplates(const char* a_szUniqueName) { (void)a_szUniqueName; }

void FreeSecurityTemplates() {}
