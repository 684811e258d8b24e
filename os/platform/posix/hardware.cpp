#include "os/platform/hardware.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"

namespace osplat {

namespace {

std::mutex s_rootMutex;
std::string s_root;
std::atomic<uint32_t> s_u32TimeoutMs{2000};

std::string Root() {
    std::lock_guard<std::mutex> lock(s_rootMutex);
    return s_root;
}

void Copy(char* a_szDst, const std::string& a_text) {
    size_t length = std::min(a_text.size(), static_cast<size_t>(HW_TEXT_SIZE - 1));
    std::memcpy(a_szDst, a_text.data(), length);
    a_szDst[length] = '\0';
}

// The first line of a small file, without trailing white space; false when
// it cannot be read.
bool ReadLine(const std::string& a_path, std::string* a_ptext) {
    std::ifstream in(a_path);
    if (!in) return false;
    std::getline(in, *a_ptext);
    while (!a_ptext->empty() && std::isspace(static_cast<unsigned char>(a_ptext->back()))) a_ptext->pop_back();
    size_t start = 0;
    while (start < a_ptext->size() && std::isspace(static_cast<unsigned char>((*a_ptext)[start]))) ++start;
    a_ptext->erase(0, start);
    return true;
}

std::string ReadOr(const std::string& a_path) {
    std::string text;
    return ReadLine(a_path, &text) ? text : std::string();
}

std::vector<std::string> SortedEntries(const std::string& a_dir) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(a_dir.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        ::closedir(dir);
    }
    // Natural order, so sdb comes before sdaa and card2 before card10.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

bool IsDirectory(const std::string& a_path) {
    struct stat st;
    return ::stat(a_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t ErrorOf(int a_errno) {
    errno = a_errno;
    SetLastErrorFromErrno();
    return GetLastError() ? GetLastError() : 1;
}

void GatherBoard(const std::string& a_root, HwInfo* a_pinfo) {
    const std::string dmi = a_root + "/sys/class/dmi/id/";
    if (!IsDirectory(dmi)) {
        a_pinfo->u32BoardResult = ErrorOf(ENOENT);
        return;
    }
    // A field that cannot be read (board_serial is root's) stays empty.
    Copy(a_pinfo->board.szManufacturer, ReadOr(dmi + "board_vendor"));
    Copy(a_pinfo->board.szModel, ReadOr(dmi + "board_name"));
    Copy(a_pinfo->board.szSerialNumber, ReadOr(dmi + "board_serial"));
    Copy(a_pinfo->board.szVersion, ReadOr(dmi + "board_version"));
}

void GatherDisks(const std::string& a_root, HwInfo* a_pinfo) {
    const std::string block = a_root + "/sys/block/";
    if (!IsDirectory(block)) {
        a_pinfo->u32DiskResult = ErrorOf(ENOENT);
        return;
    }
    for (const std::string& name : SortedEntries(block)) {
        if (a_pinfo->i32Disks == HW_TABLE_SIZE) break;
        const std::string device = block + name + "/device/";
        if (!IsDirectory(device)) continue;  // loop, ram, dm: no hardware behind them
        HwDisk& disk = a_pinfo->disks[a_pinfo->i32Disks++];
        Copy(disk.szManufacturer, ReadOr(device + "vendor"));
        Copy(disk.szModel, ReadOr(device + "model"));
        std::string serial = ReadOr(device + "serial");
        if (serial.empty()) serial = ReadOr(block + name + "/serial");
        Copy(disk.szSerialNumber, serial);
        disk.bRemovable = ReadOr(block + name + "/removable") == "1";
    }
}

// Mount points escape space, tab, newline and backslash as octal.
std::string Unescape(const std::string& a_text) {
    std::string out;
    for (size_t i = 0; i < a_text.size(); ++i) {
        if (a_text[i] == '\\' && i + 3 < a_text.size() &&
            std::isdigit(static_cast<unsigned char>(a_text[i + 1]))) {
            out.push_back(static_cast<char>(std::strtol(a_text.substr(i + 1, 3).c_str(), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(a_text[i]);
        }
    }
    return out;
}

// The device a path names, with links resolved inside the root.
std::string ResolveDevice(const std::string& a_root, const std::string& a_path) {
    std::string path = a_root + a_path;
    for (int hops = 0; hops < 8; ++hops) {
        char target[4096];
        ssize_t n = ::readlink(path.c_str(), target, sizeof(target) - 1);
        if (n <= 0) break;
        target[n] = '\0';
        if (target[0] == '/')
            path = a_root + target;
        else
            path = path.substr(0, path.rfind('/') + 1) + target;
    }
    // The name alone: /dev/sda1 and ../../sda1 name the same device.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UuidOf(const std::string& a_root, const std::string& a_device) {
    const std::string byUuid = "/dev/disk/by-uuid/";
    const std::string wanted = ResolveDevice(a_root, a_device);
    for (const std::string& uuid : SortedEntries(a_root + byUuid))
        if (ResolveDevice(a_root, byUuid + uuid) == wanted) return uuid;
    return std::string();
}

void GatherVolumes(const std::string& a_root, HwInfo* a_pinfo) {
    std::ifstream mounts(a_root + "/proc/mounts");
    if (!mounts) {
        a_pinfo->u32VolumeResult = ErrorOf(ENOENT);
        return;
    }
    std::string line;
    while (a_pinfo->i32Volumes < HW_TABLE_SIZE && std::getline(mounts, line)) {
        char device[1024], point[1024];
        if (std::sscanf(line.c_str(), "%1023s %1023s", device, point) != 2) continue;
        if (std::strncmp(device, "/dev/", 5) != 0) continue;  // no block device: proc, tmpfs, overlay
        HwVolume& volume = a_pinfo->volumes[a_pinfo->i32Volumes++];
        std::string mountPoint = Unescape(point);
        Copy(volume.szDeviceId, mountPoint);
        std::string uuid = UuidOf(a_root, device);
        Copy(volume.szSerialNumber, uuid.empty() ? std::string("(no serial number)") : uuid);
        volume.u8IsSystem = mountPoint == "/" ? 1 : 0;
    }
}

// "vvvv dddd" names from pci.ids: the device's name, else empty.
std::string PciName(const std::string& a_root, const std::string& a_vendor, const std::string& a_device) {
    for (const char* file : {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}) {
        std::ifstream in(a_root + file);
        if (!in) continue;
        std::string line;
        bool inVendor = false;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (line[0] != '\t') {
                if (inVendor) return std::string();
                inVendor = line.compare(0, 4, a_vendor) == 0 && line.size() > 4 && line[4] == ' ';
                continue;
            }
            if (inVendor && line.size() > 7 && line[1] != '\t' && line.compare(1, 4, a_device) == 0 && line[5] == ' ') {
                size_t start = line.find_first_not_of(' ', 5);
                return start == std::string::npos ? std::string() : line.substr(start);
            }
        }
        return std::string();
    }
    return std::string();
}

std::string Hex4(const std::string& a_text) {
    std::string text = a_text;
    if (text.compare(0, 2, "0x") == 0) text.erase(0, 2);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void GatherVideo(const std::string& a_root, HwInfo* a_pinfo) {
    const std::string drm = a_root + "/sys/class/drm/";
    if (!IsDirectory(drm)) {
        a_pinfo->u32VideoResult = ErrorOf(ENOENT);
        return;
    }
    for (const std::string& name : SortedEntries(drm)) {
        if (a_pinfo->i32Videos == HW_TABLE_SIZE) break;
        // card0, card1, ...: not their connectors (card0-HDMI-A-1) nor render nodes.
        if (name.compare(0, 4, "card") != 0 || name.size() == 4 ||
            name.find_first_not_of("0123456789", 4) != std::string::npos)
            continue;
        const std::string device = drm + name + "/device/";
        std::string vendor = Hex4(ReadOr(device + "vendor")), id = Hex4(ReadOr(device + "device"));
        char driver[4096] = {};
        ssize_t n = ::readlink((device + "driver").c_str(), driver, sizeof(driver) - 1);
        std::string driverName = n > 0 ? std::string(driver, static_cast<size_t>(n)) : std::string();
        if (size_t slash = driverName.rfind('/'); slash != std::string::npos) driverName.erase(0, slash + 1);
        std::string description = PciName(a_root, vendor, id);
        if (description.empty()) description = vendor + ":" + id + (driverName.empty() ? "" : " " + driverName);
        Copy(a_pinfo->videos[a_pinfo->i32Videos++].szDescription, description);
    }
}

// Seconds between 1900 (NTP) and 1970 (Unix).
constexpr uint64_t kNtpToUnix = 2208988800ull;

// "host", "host:port", an IPv6 address alone, or "[address]" with or
// without ":port". False for a bracket that is never closed or is followed
// by anything but a port.
bool SplitServer(const std::string& a_server, std::string* a_phost, std::string* a_pport) {
    *a_phost = a_server;
    *a_pport = "123";
    if (!a_server.empty() && a_server[0] == '[') {
        size_t close = a_server.find(']');
        if (close == std::string::npos) return false;
        *a_phost = a_server.substr(1, close - 1);
        std::string rest = a_server.substr(close + 1);
        if (rest.empty()) return true;
        if (rest[0] != ':' || rest.size() == 1) return false;
        *a_pport = rest.substr(1);
        return true;
    }
    // One colon is "host:port"; more make an IPv6 address without a port.
    if (size_t colon = a_server.rfind(':'); colon != std::string::npos && a_server.find(':') == colon) {
        *a_pport = a_server.substr(colon + 1);
        a_phost->erase(colon);
    }
    return true;
}

bool ResolveServer(const char* a_szServer, sockaddr_storage* a_paddress, socklen_t* a_plength) {
    std::string host, port;
    if (!SplitServer(a_szServer ? a_szServer : "", &host, &port)) return false;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), port.c_str(), &hints, &result) != 0 || !result) return false;
    std::memcpy(a_paddress, result->ai_addr, result->ai_addrlen);
    *a_plength = static_cast<socklen_t>(result->ai_addrlen);
    ::freeaddrinfo(result);
    return true;
}

bool SameAddress(const sockaddr_storage& a_a, socklen_t a_lengthA, const sockaddr_storage& a_b, socklen_t a_lengthB) {
    return a_lengthA == a_lengthB && std::memcmp(&a_a, &a_b, a_lengthA) == 0;
}

uint32_t Be32(const uint8_t* a_p) {
    return (uint32_t{a_p[0]} << 24) | (uint32_t{a_p[1]} << 16) | (uint32_t{a_p[2]} << 8) | a_p[3];
}

// The first word of a text, or "".
std::string FirstWord(const std::string& a_text) {
    size_t start = a_text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    size_t end = a_text.find_first_of(" \t", start);
    return a_text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Trimmed(const std::string& a_text) {
    size_t start = a_text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return "";
    size_t end = a_text.find_last_not_of(" \t\r");
    return a_text.substr(start, end - start + 1);
}

// What systemd-timesyncd reads: the [Time] section of its file, then its
// drop-ins in name order, a later assignment replacing an earlier one (an
// empty one clearing it). *a_pdefault is the fallback server the stock file
// documents in a comment, the one the service uses when nothing is set.
void TimesyncdServers(const std::string& a_root, std::string* a_pntp, std::string* a_pfallback,
                      std::string* a_pdefault) {
    std::vector<std::string> files = {a_root + "/etc/systemd/timesyncd.conf"};
    std::vector<std::string> dropins;
    if (DIR* dir = ::opendir((a_root + "/etc/systemd/timesyncd.conf.d").c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0) dropins.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(dropins.begin(), dropins.end());
    for (const auto& name : dropins) files.push_back(a_root + "/etc/systemd/timesyncd.conf.d/" + name);
    for (size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i]);
        std::string line;
        bool inTime = false;
        while (std::getline(in, line)) {
            line = Trimmed(line);
            if (line.empty()) continue;
            if (line[0] == '[') {
                inTime = line == "[Time]";
                continue;
            }
            if (!inTime) continue;
            if (i == 0 && line.rfind("#FallbackNTP=", 0) == 0) {
                *a_pdefault = FirstWord(line.substr(13));
                continue;
            }
            if (line[0] == '#' || line[0] == ';') continue;
            size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            std::string key = Trimmed(line.substr(0, equals));
            if (key == "NTP")
                *a_pntp = FirstWord(line.substr(equals + 1));
            else if (key == "FallbackNTP")
                *a_pfallback = FirstWord(line.substr(equals + 1));
        }
    }
}

// The first "server" or "pool" line of a chrony or ntpd configuration: the
// host is the first word after it that is not an option ("-4", "-6").
std::string ServerLine(const std::string& a_path) {
    std::ifstream in(a_path);
    std::string line;
    while (std::getline(in, line)) {
        std::string text = Trimmed(line);
        std::string keyword = FirstWord(text);
        if (keyword != "server" && keyword != "pool") continue;
        std::string rest = text.substr(keyword.size());
        for (;;) {
            std::string word = FirstWord(rest);
            if (word.empty()) break;
            if (word[0] != '-') return word;
            rest = rest.substr(rest.find(word) + word.size());
        }
    }
    return "";
}

}  // namespace

bool HwConfiguredTimeServer(char* a_szServer, uint32_t a_u32Size) {
    if (!a_szServer || a_u32Size == 0) return false;
    a_szServer[0] = '\0';
    const std::string root = Root();
    std::string ntp, fallback, stockDefault;
    TimesyncdServers(root, &ntp, &fallback, &stockDefault);
    // What is set explicitly, by any service, before the default a stock
    // file only documents.
    std::string server = !ntp.empty() ? ntp : fallback;
    for (const char* path : {"/etc/chrony/chrony.conf", "/etc/chrony.conf", "/etc/ntpsec/ntp.conf", "/etc/ntp.conf"})
        if (server.empty()) server = ServerLine(root + path);
    if (server.empty()) server = stockDefault;
    if (server.empty() || server.size() >= a_u32Size) {
        SetLastError(ERR_FILE_NOT_FOUND);
        return false;
    }
    std::memcpy(a_szServer, server.c_str(), server.size() + 1);
    SetLastError(ERR_SUCCESS);
    return true;
}

void HwSetRootOverride(const char* a_szRoot) {
    std::lock_guard<std::mutex> lock(s_rootMutex);
    s_root = a_szRoot ? a_szRoot : "";
}

bool HwGather(HwInfo* a_pinfo, HwStep* a_pstep, uint32_t* a_pu32Result) {
    std::memset(a_pinfo, 0, sizeof(*a_pinfo));
    if (a_pstep) *a_pstep = HwStep::None;
    if (a_pu32Result) *a_pu32Result = 0;
    const std::string root = Root();
    GatherBoard(root, a_pinfo);
    GatherDisks(root, a_pinfo);
    GatherVolumes(root, a_pinfo);
    GatherVideo(root, a_pinfo);
    return true;
}

bool HwHostName(char* a_szName, uint32_t a_u32Size) {
    if (!a_szName || a_u32Size == 0) return false;
    char host[256] = {};
    if (::gethostname(host, sizeof(host) - 1) != 0) {
        a_szName[0] = '\0';
        SetLastErrorFromErrno();
        return false;
    }
    // The fully qualified name is the resolver's canonical name for the
    // host, when it has one; else the plain host name.
    std::string name = host;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &result) == 0 && result) {
        if (result->ai_canonname && *result->ai_canonname) name = result->ai_canonname;
        ::freeaddrinfo(result);
    }
    if (name.size() >= a_u32Size) {
        a_szName[0] = '\0';
        SetLastError(ERR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(a_szName, name.c_str(), name.size() + 1);
    SetLastError(ERR_SUCCESS);
    return true;
}

void HwSetNetworkTimeout(uint32_t a_u32Milliseconds) { s_u32TimeoutMs = a_u32Milliseconds; }

bool HwNetworkTimeQuery(const char* a_szServer, HwNetworkTime* a_ptime, HwTimeStep* a_pstep) {
    if (a_pstep) *a_pstep = HwTimeStep::Query;
    sockaddr_storage server = {};
    socklen_t serverLength = 0;
    if (!ResolveServer(a_szServer, &server, &serverLength)) {
        SetLastError(ERR_FILE_NOT_FOUND);
        return false;
    }
    int fd = ::socket(server.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // Client request, version 4; the transmit time is a random-looking
    // stamp of ours that the reply must echo.
    uint8_t request[48] = {};
    request[0] = (0 << 6) | (4 << 3) | 3;
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint32_t seconds = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) + kNtpToUnix);
    uint32_t fraction = static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(::getpid() << 8);
    for (int i = 0; i < 4; ++i) {
        request[40 + i] = static_cast<uint8_t>(seconds >> (24 - 8 * i));
        request[44 + i] = static_cast<uint8_t>(fraction >> (24 - 8 * i));
    }
    bool ok = false;
    if (::sendto(fd, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&server), serverLength) ==
        static_cast<ssize_t>(sizeof(request))) {
        timespec start;
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            timespec current;
            ::clock_gettime(CLOCK_MONOTONIC, &current);
            int64_t elapsed = (current.tv_sec - start.tv_sec) * 1000 + (current.tv_nsec - start.tv_nsec) / 1000000;
            int64_t left = static_cast<int64_t>(s_u32TimeoutMs.load()) - elapsed;
            pollfd pfd = {fd, POLLIN, 0};
            if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
            uint8_t reply[512];
            sockaddr_storage from = {};
            socklen_t fromLength = sizeof(from);
            ssize_t n = ::recvfrom(fd, reply, sizeof(reply), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 48 || !SameAddress(from, fromLength, server, serverLength)) continue;
            int leap = reply[0] >> 6, mode = reply[0] & 7, stratum = reply[1];
            if (leap == 3 || mode != 4 || stratum < 1 || stratum > 15) continue;
            if (std::memcmp(reply + 24, request + 40, 8) != 0) continue;  // not the answer to our question
            uint32_t transmit = Be32(reply + 40), transmitFraction = Be32(reply + 44);
            // Era 1 (from 2036) has the top bit clear.
            uint64_t ntpSeconds = transmit & 0x80000000u ? transmit : uint64_t{transmit} + 0x100000000ull;
            time_t unixSeconds = static_cast<time_t>(ntpSeconds - kNtpToUnix);
            tm utc = {};
            ::gmtime_r(&unixSeconds, &utc);
            a_ptime->u16Year = static_cast<uint16_t>(utc.tm_year + 1900);
            a_ptime->u16Month = static_cast<uint16_t>(utc.tm_mon + 1);
            a_ptime->u16Day = static_cast<uint16_t>(utc.tm_mday);
            a_ptime->u16Hour = static_cast<uint16_t>(utc.tm_hour);
            a_ptime->u16Minute = static_cast<uint16_t>(utc.tm_min);
            a_ptime->u16Second = static_cast<uint16_t>(utc.tm_sec);
            a_ptime->u16Hundredths = static_cast<uint16_t>((uint64_t{transmitFraction} * 100) >> 32);
            ok = true;
            break;
        }
        if (!ok) SetLastError(1460);  // timed out
    } else {
        SetLastErrorFromErrno();
    }
    ::close(fd);
    if (ok && a_pstep) *a_pstep = HwTimeStep::None;
    return ok;
}

}  // namespace osplat
