// What the back end gives the system's security and loader calls, kept for
// tests while they ask (os/platform/seamtrace.h), and the owner a test puts
// in place of the system's answer.
#pragma once
#include <windows.h>
#include <aclapi.h>

#include <atomic>
#include <string>

namespace osplat::seam {

extern std::atomic<bool> g_bOn;
inline bool On() { return g_bOn.load(std::memory_order_relaxed); }
void Note(const std::string& a_line);
// The owner and access list of a descriptor as SDDL text.
std::string Sddl(PSECURITY_DESCRIPTOR a_psd);
std::string SidText(PSID a_sid);
std::string Hex(unsigned long a_ul);

// The owner of the object open on the handle (READ_CONTROL) into the
// caller's buffer: the system's, or the one a test set. Null when unknown.
PSID QueryOwner(HANDLE a_h, SE_OBJECT_TYPE a_type, unsigned char (&a_buffer)[SECURITY_MAX_SID_SIZE]);

}  // namespace osplat::seam
