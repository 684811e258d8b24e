// Access-control templates for shared directories and named objects.
#pragma once

void CreateSecurityTemplates(const char* a_szUniqueName);
void FreeSecurityTemplates();
