// For tests: what the Windows back end gave the system's security and loader
// calls, read back where the system itself cannot show it (Wine keeps no
// owners or access lists and ignores the library search flags). Recording
// costs one flag test per call while it is off. Nothing is recorded on Linux.
#pragma once
#include <string>
#include <vector>

namespace osplat {

// Starts recording, forgetting what was recorded before.
void SeamTraceStart();
// Stops recording and returns the lines, in the order of the calls:
//   "descriptor <path or name> <SDDL>"  a descriptor given to a new file or folder
//   "owner <path> <SID>"                an owner set on a folder
//   "dll-search 0x<flags>"              the process's default library search
//   "load <library> 0x<flags>"          a system library loaded at run time
std::vector<std::string> SeamTraceStop();
// Owner queries of files, folders and named objects answer a_sid ("S-1-...")
// instead of the system's answer; empty: the system's again.
void SeamTraceOwner(const std::string& a_sid);

}  // namespace osplat
