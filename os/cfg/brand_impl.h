// The brand: which company strings the programs show and which folder the
// whole tree lives in.
#pragma once
#include "os/cfg/cfg_impl.h"

// Fills the brand members from "ZRN_COMPANYNAMESHORT", else the "BRAND"
// resource, else the built-in values.
void CfgBrandRead(COsCfgImpl* a_poscfgimpl);
// Stores the brand members that were found over the fixed defaults.
void CfgBrandStore(COsCfgImpl* a_poscfgimpl);
// Applies a brand document's tags to the members.
void CfgBrandApplyDocument(COsCfgImpl* a_poscfgimpl, const char* a_szDocument);
