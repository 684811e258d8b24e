// A stand-in for the companion library: answers the interface-open task with
// a success reply whose reply id is the request's task id and which carries
// the log path of the arguments it inherited; notes the interface-close text
// in the variable ZIZOD_CLOSED so that the host can see it arrived.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "os/platform/export.h"

namespace {

std::string Between(const std::string& a_text, const std::string& a_open, const std::string& a_close) {
    size_t start = a_text.find(a_open);
    if (start == std::string::npos) return "";
    start += a_open.size();
    size_t end = a_text.find(a_close, start);
    return end == std::string::npos ? "" : a_text.substr(start, end - start);
}

std::string Environment(const char* a_szName) {
#if defined(_WIN32)
    char value[4096];
    DWORD n = ::GetEnvironmentVariableA(a_szName, value, sizeof(value));
    return n > 0 && n < sizeof(value) ? std::string(value, n) : std::string();
#else
    const char* value = std::getenv(a_szName);
    return value ? value : "";
#endif
}

void NoteClosed() {
#if defined(_WIN32)
    ::SetEnvironmentVariableA("ZIZOD_CLOSED", "1");
#else
    setenv("ZIZOD_CLOSED", "1", 1);
#endif
}

char s_szReply[4096];

}  // namespace

extern "C" OS_EXPORT_SYMBOL const char* ZizodEntry(const char* a_szTask) {
    std::string task = a_szTask ? a_szTask : "";
    if (task.find("<interfaceclose>") != std::string::npos) {
        NoteClosed();
        return "";
    }
    if (task.find("<interfaceopen>") == std::string::npos) return "";
    long id = std::strtol(Between(task, "id='", "'").c_str(), nullptr, 10);
    std::string logpath = Between(Environment("ZRN_OSSERVICESARGUMENTS"), "<logpath>", "</logpath>");
    std::string body = "\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n\t<logpath>" + logpath +
                       "</logpath>\n</task>\n";
    long bytes = 91 + static_cast<long>(body.size());
    std::snprintf(s_szReply, sizeof(s_szReply), "<task id='%020d' reply='%020ld' bytes='%020ld'>\n%s", 0, id, bytes,
                  body.c_str());
    return s_szReply;
}
