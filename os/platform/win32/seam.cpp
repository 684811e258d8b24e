/*
 * Collects lines of trace text while a trace is on, and can answer owner queries with a substitute
 * owner. SeamTraceStart empties the list and switches recording on, Note appends, and
 * SeamTraceStop switches it off and hands the list over. One mutex guards the list and the owner
 * text, while two atomic flags let callers skip the work without locking. The substitute owner is
 * independent of start and stop: it stays until SeamTraceOwner is given an empty string.
 */
#include "os/platform/win32/seam.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "os/platform/seamtrace.h"
#include "os/platform/win32/wide.h"

namespace osplat {

namespace seam {

std::atomic<bool> g_bOn{false};

namespace {

std::atomic<bool> s_bOwnerSet{false};

// Built on first use, so it is ready even for a call made during another file's static
// initialisation.
std::mutex& Lock() {
    static std::mutex s_lock;
    return s_lock;
}
std::vector<std::string>& Lines() {
    static std::vector<std::string> s_lines;
    return s_lines;
}
std::string& Owner() {
    static std::string s_owner;
    return s_owner;
}

}  // namespace

void Note(const std::string& a_line) {
    std::lock_guard<std::mutex> guard(Lock());
    // Tested again under the lock: a caller may have seen tracing on just before SeamTraceStop,
    // and its line must not land in the list afterwards.
    if (On()) Lines().push_back(a_line);
}

std::string Sddl(PSECURITY_DESCRIPTOR a_psd) {
    LPWSTR text = nullptr;
    if (!a_psd || !::ConvertSecurityDescriptorToStringSecurityDescriptorW(
                      a_psd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
        return "?";
    std::string out = Narrow(text);
    ::LocalFree(text);
    return out;
}

std::string SidText(PSID a_sid) {
    LPWSTR text = nullptr;
    if (!a_sid || !::ConvertSidToStringSidW(a_sid, &text)) return "?";
    std::string out = Narrow(text);
    ::LocalFree(text);
    return out;
}

std::string Hex(unsigned long a_ul) {
    char text[16];
    std::snprintf(text, sizeof(text), "%lX", a_ul);
    return text;
}

PSID QueryOwner(HANDLE a_h, SE_OBJECT_TYPE a_type, unsigned char (&a_buffer)[SECURITY_MAX_SID_SIZE]) {
    if (s_bOwnerSet.load(std::memory_order_relaxed)) {
        std::string text;
        {
            std::lock_guard<std::mutex> guard(Lock());
            text = Owner();
        }
        PSID sid = nullptr;
        if (!::ConvertStringSidToSidW(Wide(text.c_str()).c_str(), &sid)) return nullptr;
        // The converted SID is a separate allocation, so it is copied to the caller's buffer and
        // freed here; the caller has nothing to release.
        bool fits = ::GetLengthSid(sid) <= sizeof(a_buffer) && ::CopySid(sizeof(a_buffer), a_buffer, sid);
        ::LocalFree(sid);
        return fits ? reinterpret_cast<PSID>(a_buffer) : nullptr;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR psd = nullptr;
    if (::GetSecurityInfo(a_h, a_type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &psd) !=
        ERROR_SUCCESS)
        return nullptr;
    // The owner points into psd, so it must be copied before psd is freed.
    bool fits = owner && ::GetLengthSid(owner) <= sizeof(a_buffer) && ::CopySid(sizeof(a_buffer), a_buffer, owner);
    ::LocalFree(psd);
    return fits ? reinterpret_cast<PSID>(a_buffer) : nullptr;
}

}  // namespace seam

void SeamTraceStart() {
    std::lock_guard<std::mutex> guard(seam::Lock());
    seam::Lines().clear();
    seam::g_bOn.store(true);
}

std::vector<std::string> SeamTraceStop() {
    std::lock_guard<std::mutex> guard(seam::Lock());
    seam::g_bOn.store(false);
    std::vector<std::string> out;
    out.swap(seam::Lines());
    return out;
}

void SeamTraceOwner(const std::string& a_sid) {
    std::lock_guard<std::mutex> guard(seam::Lock());
    seam::Owner() = a_sid;
    seam::s_bOwnerSet.store(!a_sid.empty());
}

}  // namespace osplat
