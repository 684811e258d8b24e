// Extraction into a destination folder: whether a relative path stays below
// it with no link on the way, whoever planted it.
#pragma once

namespace osplat {

// True when every component of a_szRelative (native separators, already
// free of "..", drives and empty components) that exists below a_szRoot is
// a plain directory, or for the last one a plain directory or file: no link,
// junction or mount point is crossed. A missing component ends the check:
// what is created from there on is ours.
bool StaysBeneath(const char* a_szRoot, const char* a_szRelative);

// Whether the system reads a name component otherwise than it is written
// (Windows: trailing dots or blanks, ':' streams, device names such as CON
// or NUL); always false where names are taken as written.
bool NameReadOtherwise(const char* a_szComponent, unsigned a_uLength);

}  // namespace osplat
