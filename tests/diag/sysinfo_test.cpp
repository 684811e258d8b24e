// System information: the hardware description from a machine tree of our
// own, the messages of missing sources, one gathering for threads that ask
// together, the host name, and the network time from a time server on
// loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "os/platform/hardware.h"
#include "os/platform/osversion.h"
#include "os/system/identify.h"
#include "os/system/sysinfo.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

bool OnLinux() { return *osplat::OsFamilyName() != '\0'; }

void Put(const fs::path& a_path, const std::string& a_text) {
    fs::create_directories(a_path.parent_path());
    std::ofstream(a_path, std::ios::binary) << a_text;
}

class SysInfoTest : public ::testing::Test {
protected:
    void SetUp() override { SysInfoFree(true); }
    void TearDown() override {
        osplat::HwSetRootOverride(nullptr);
        SysInfoFree(true);
    }
    testsupport::TempDir m_root;
};

TEST_F(SysInfoTest, MachineTreeGivesBoardDisksVolumesAndVideo) {
    if (!OnLinux()) GTEST_SKIP() << "the machine tree is the Linux form";
    const fs::path root = m_root.path();
    Put(root / "sys/class/dmi/id/board_vendor", "Acme Boards\n");
    Put(root / "sys/class/dmi/id/board_name", "X1\n");
    Put(root / "sys/class/dmi/id/board_version", "1.0\n");
    // 33 disks with hardware behind them and one loop device without.
    std::vector<std::string> disks;
    for (char c = 'a'; c <= 'z'; ++c) disks.push_back(std::string("sd") + c);
    for (char c = 'a'; c <= 'g'; ++c) disks.push_back(std::string("sda") + c);
    for (size_t i = 0; i < disks.size(); ++i) {
        Put(root / "sys/block" / disks[i] / "device/vendor", "ATA     \n");
        Put(root / "sys/block" / disks[i] / "device/model", "Disk " + std::to_string(i) + "\n");
        Put(root / "sys/block" / disks[i] / "device/serial", "S" + std::to_string(i) + "\n");
        Put(root / "sys/block" / disks[i] / "removable", i == 1 ? "1\n" : "0\n");
    }
    Put(root / "sys/block/loop0/removable", "0\n");
    Put(root / "proc/mounts",
        "proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /mnt/my\\040disk vfat rw 0 0\n");
    fs::create_directories(root / "dev/disk/by-uuid");
    fs::create_symlink("../../sda1", root / "dev/disk/by-uuid/1234-ABCD");
    Put(root / "sys/class/drm/card0/device/vendor", "0x8086\n");
    Put(root / "sys/class/drm/card0/device/device", "0x1234\n");
    Put(root / "sys/class/drm/card0-HDMI-A-1/status", "connected\n");
    Put(root / "sys/class/drm/card1/device/vendor", "0x10de\n");
    Put(root / "sys/class/drm/card1/device/device", "0xffff\n");
    fs::create_directories(root / "bus/drivers/nouveau");
    fs::create_symlink(root / "bus/drivers/nouveau", root / "sys/class/drm/card1/device/driver");
    Put(root / "usr/share/misc/pci.ids", "# comment\n8086  Intel Corporation\n\t1234  Test Graphics 9000\n"
                                        "\t\t8086 0001  Subsystem\n10de  NVIDIA Corporation\n");
    osplat::HwSetRootOverride(m_root.str().c_str());

    EXPECT_STREQ(SysInfoString(OS_CFGINFO_BOARD_MANUFACTURER, 0), "Acme Boards");
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_BOARD_MODEL, 0), "X1");
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_BOARD_SERIALNUMBER, 0), "***none***");  // root's alone
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_BOARD_VERSION, 0), "1.0");
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_DISK_MANUFACTURER, 0), "ATA");
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_DISK_MODEL, 1), "Disk 1");  // removable, kept
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_DISK_SERIALNUMBER, 31), "S31");
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_DISK_MODEL, 32), "***outofbounds***");  // the 33rd
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_VOLUME_DEVICEID, 0), "/");
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_VOLUME_SERIALNUMBER, 0), "1234-ABCD");
    EXPECT_EQ(SysInfoVolumeIsSystem(0), 1);
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_VOLUME_DEVICEID, 1), "/mnt/my disk");
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_VOLUME_SERIALNUMBER, 1), "(no serial number)");
    EXPECT_EQ(SysInfoVolumeIsSystem(1), 0);
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_VOLUME_DEVICEID, 2), "***outofbounds***");
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_VIDEO_DESCRIPTION, 0), "Test Graphics 9000");
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_VIDEO_DESCRIPTION, 1), "10de:ffff nouveau");
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_VIDEO_DESCRIPTION, 2), "***outofbounds***");
}

TEST_F(SysInfoTest, MissingSourcesAreLoggedOnceEvenForThreadsAskingTogether) {
    if (!OnLinux()) GTEST_SKIP() << "the machine tree is the Linux form";
    osplat::HwSetRootOverride(m_root.str().c_str());
    testsupport::LogCapture log;
    size_t mark = log.Mark();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([] { GatherWmiInfo(); });
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(testsupport::LinesMatch(log.Since(mark, true), {"E ExecQuery(Win32_BaseBoard) failed...0x2",
                                                                "E ExecQuery(Win32_DiskDrive) failed...0x2",
                                                                "E ExecQuery(Win32_LogicalDisk) failed...0x2",
                                                                "E ExecQuery(Win32_VideoController) failed...0x2"}));
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_BOARD_MODEL, 0), "***none***");
    EXPECT_STREQ(SysInfoString(OS_CFGINFO_DISK_MODEL, 0), "***outofbounds***");
}

TEST_F(SysInfoTest, HostNameIsRead) { EXPECT_STRNE(GetHostName(), ""); }

#if !defined(_WIN32)
// The fully qualified name is the resolver's canonical name for the host.
// A child of its own host name and hosts file (its own namespaces, as root)
// shows it: the plain name is "zrnhost", the hosts file names it fully.
TEST_F(SysInfoTest, HostNameIsTheResolversCanonicalName) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a host name of its own";
    Put(m_root.path() / "hosts", "127.0.0.1 localhost\n127.0.1.1 zrnhost.example.test zrnhost\n");
    Put(m_root.path() / "plain", "127.0.0.1 localhost\n");
    const struct {
        const char* hosts;
        const char* szExpected;
    } cases[] = {{"hosts", "zrnhost.example.test"}, {"plain", "zrnhost"}};  // no canonical name: the plain one
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hosts);
        std::string fixture = m_root.str(c.hosts);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::unshare(CLONE_NEWNS | CLONE_NEWUTS) != 0) ::_exit(2);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(2);
            if (::mount(fixture.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) ::_exit(2);
            if (::sethostname("zrnhost", 7) != 0) ::_exit(2);
            ::_exit(std::string(GetHostName()) == c.szExpected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no namespaces of its own here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the host name is not " << c.szExpected;
    }
}
#endif

// When the layer's registry names no server, the system's time service
// configuration does (Linux); the files are read below the machine root.
TEST_F(SysInfoTest, SystemTimeServerFromTheTimeServicesFiles) {
    if (!OnLinux()) {
        char server[256];
        EXPECT_FALSE(osplat::HwConfiguredTimeServer(server, sizeof(server)));
        return;
    }
    const char* kStockTimesyncd =
        "#  This file is part of systemd.\n[Time]\n#NTP=\n"
        "#FallbackNTP=0.debian.pool.ntp.org 1.debian.pool.ntp.org\n#RootDistanceMaxSec=5\n";
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;
        const char* szExpected;  // null: none
    } cases[] = {
        {"nothing configured", {}, nullptr},
        {"stock timesyncd: its documented default", {{"etc/systemd/timesyncd.conf", kStockTimesyncd}},
         "0.debian.pool.ntp.org"},
        {"timesyncd NTP=, first of the list",
         {{"etc/systemd/timesyncd.conf", "[Time]\nNTP=ntp1.example ntp2.example\nFallbackNTP=fb.example\n"}},
         "ntp1.example"},
        {"timesyncd FallbackNTP= alone", {{"etc/systemd/timesyncd.conf", "[Time]\n FallbackNTP = fb.example \n"}},
         "fb.example"},
        {"NTP= outside [Time] is not the service's",
         {{"etc/systemd/timesyncd.conf", "[Other]\nNTP=wrong.example\n[Time]\nNTP=right.example\n"}},
         "right.example"},
        {"a drop-in replaces the file, the later drop-in wins",
         {{"etc/systemd/timesyncd.conf", "[Time]\nNTP=main.example\n"},
          {"etc/systemd/timesyncd.conf.d/20-late.conf", "[Time]\nNTP=late.example\n"},
          {"etc/systemd/timesyncd.conf.d/10-early.conf", "[Time]\nNTP=early.example\n"},
          {"etc/systemd/timesyncd.conf.d/30-ignored.txt", "[Time]\nNTP=ignored.example\n"}},
         "late.example"},
        {"an empty assignment clears an earlier one",
         {{"etc/systemd/timesyncd.conf", "[Time]\nNTP=main.example\n"},
          {"etc/systemd/timesyncd.conf.d/10-clear.conf", "[Time]\nNTP=\n"}},
         nullptr},
        {"chrony's pool line", {{"etc/chrony/chrony.conf", "# Debian\nconfdir /etc/chrony/conf.d\npool 2.debian.pool.ntp.org iburst\n"}},
         "2.debian.pool.ntp.org"},
        {"chrony beats a default timesyncd only documents",
         {{"etc/systemd/timesyncd.conf", kStockTimesyncd}, {"etc/chrony.conf", "server time.example iburst\n"}},
         "time.example"},
        {"ntpd's server line after its options",
         {{"etc/ntp.conf", "driftfile /var/lib/ntp/drift\n#server commented.example\nserver -4 ntp.example iburst\n"}},
         "ntp.example"},
        {"ntpsec's file", {{"etc/ntpsec/ntp.conf", "pool 0.debian.pool.ntp.org iburst\n"}}, "0.debian.pool.ntp.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir root;
        for (const auto& file : c.files) Put(root.path() / file.first, file.second);
        osplat::HwSetRootOverride(root.str().c_str());
        char server[256] = "stale";
        bool found = osplat::HwConfiguredTimeServer(server, sizeof(server));
        if (c.szExpected) {
            EXPECT_TRUE(found);
            EXPECT_STREQ(server, c.szExpected);
        } else {
            EXPECT_FALSE(found);
            EXPECT_STREQ(server, "");
        }
    }
}

TEST_F(SysInfoTest, ConfiguredServerMessages) {
    testsupport::TempDir registry;
    testsupport::EnvGuard env({"ZRN_REGISTRYDIR"});
    testsupport::SetEnvVar("ZRN_REGISTRYDIR", registry.str());
    osplat::HwSetRootOverride(m_root.str().c_str());  // a machine whose time service names no server
    testsupport::LogCapture log;
    testsupport::ExpectEachLogs(
        log, {{"no time service key", [] { EXPECT_EQ(GetNetworkTime(nullptr), nullptr); }, {"E RegOpenKeyExW failed..."}}},
        true);
    if (!OnLinux()) return;  // Wine's NetRemoteTOD ends the process
    const fs::path key = fs::path(registry.str()) / "machine/SYSTEM/CurrentControlSet/services/W32Time/Parameters";
    fs::create_directories(key);
    osplat::HwSetNetworkTimeout(100);
    testsupport::ExpectEachLogs(
        log,
        {{"no server value", [] { EXPECT_EQ(GetNetworkTime(nullptr), nullptr); }, {"E RegQueryValueExW failed..."}},
         {"server that does not answer",
          [&] {
              Put(key / "NtpServer", "127.0.0.1:9,0x9");
              EXPECT_EQ(GetNetworkTime(nullptr), nullptr);
          },
          {"E NetRemoteTOD failed..."}}},
        true);
    osplat::HwSetNetworkTimeout(2000);
}

#if !defined(_WIN32)

// A time server on loopback answering one request the way a case says.
class TimeServer {
public:
    enum class Reply { Good, Era1, WrongOriginate, Short, Stratum0, Silence };
    explicit TimeServer(Reply a_reply, bool a_bIpv6 = false) : m_reply(a_reply), m_bIpv6(a_bIpv6) {
        m_fd = ::socket(a_bIpv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
        sockaddr_storage address = {};
        socklen_t length = 0;
        if (a_bIpv6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            length = sizeof(*v6);
        } else {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(*v4);
        }
        m_bBound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        length = sizeof(address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(a_bIpv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                               : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~TimeServer() {
        m_thread.join();
        ::close(m_fd);
    }
    bool Bound() const { return m_bBound; }
    uint16_t Port() const { return m_port; }
    std::string Address() const {
        return (m_bIpv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(m_port);
    }

private:
    void Serve() {
        pollfd pfd = {m_fd, POLLIN, 0};
        if (!m_bBound || ::poll(&pfd, 1, 3000) <= 0) return;
        uint8_t request[48];
        sockaddr_storage from = {};
        socklen_t length = sizeof(from);
        if (::recvfrom(m_fd, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&from), &length) != 48) return;
        if (m_reply == Reply::Silence) return;
        uint8_t reply[48] = {};
        reply[0] = (0 << 6) | (4 << 3) | 4;
        reply[1] = m_reply == Reply::Stratum0 ? 0 : 2;
        std::memcpy(reply + 24, request + 40, 8);
        if (m_reply == Reply::WrongOriginate) reply[31] ^= 0xFF;
        // 2021-03-01 09:05:07.45 UTC, or 16 s into the era starting in 2036.
        uint32_t seconds = m_reply == Reply::Era1 ? 16u : static_cast<uint32_t>(1614589507ull + 2208988800ull);
        uint32_t fraction = m_reply == Reply::Era1 ? 0u : 0x73400000u;
        for (int i = 0; i < 4; ++i) {
            reply[40 + i] = static_cast<uint8_t>(seconds >> (24 - 8 * i));
            reply[44 + i] = static_cast<uint8_t>(fraction >> (24 - 8 * i));
        }
        ::sendto(m_fd, reply, m_reply == Reply::Short ? 40 : 48, 0, reinterpret_cast<sockaddr*>(&from), length);
    }

    Reply m_reply;
    bool m_bIpv6 = false;
    bool m_bBound = false;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

TEST_F(SysInfoTest, NetworkTimeCountsOnlyAProperAnswer) {
    const struct {
        TimeServer::Reply reply;
        const char* szExpected;  // null: no time
    } cases[] = {
        {TimeServer::Reply::Good, "2021-03-01 09:05:07.450"},
        {TimeServer::Reply::Era1, "2036-02-07 06:28:32.000"},
        {TimeServer::Reply::WrongOriginate, nullptr},
        {TimeServer::Reply::Short, nullptr},
        {TimeServer::Reply::Stratum0, nullptr},
        {TimeServer::Reply::Silence, nullptr},
    };
    osplat::HwSetNetworkTimeout(300);
    for (const auto& c : cases) {
        TimeServer server(c.reply);
        const char* time = GetNetworkTime(server.Address().c_str());
        if (c.szExpected)
            EXPECT_STREQ(time, c.szExpected) << static_cast<int>(c.reply);
        else
            EXPECT_EQ(time, nullptr) << static_cast<int>(c.reply);
    }
    osplat::HwSetNetworkTimeout(2000);
}

// An IPv6 server in brackets with its port; a bracket never closed, or
// followed by anything but a port, names no server.
TEST_F(SysInfoTest, BracketedIpv6ServerWithPort) {
    osplat::HwSetNetworkTimeout(300);
    {
        TimeServer server(TimeServer::Reply::Good, true);
        if (!server.Bound()) GTEST_SKIP() << "no IPv6 loopback here";
        EXPECT_STREQ(GetNetworkTime(server.Address().c_str()), "2021-03-01 09:05:07.450");
    }
    for (const char* bad : {"[::1", "[::1]x123", "[::1]:"}) EXPECT_EQ(GetNetworkTime(bad), nullptr) << bad;
    osplat::HwSetNetworkTimeout(2000);
}

// No server in the registry: the one the system's time service is set to.
TEST_F(SysInfoTest, NetworkTimeFromTheSystemsTimeService) {
    testsupport::TempDir registry;
    testsupport::EnvGuard env({"ZRN_REGISTRYDIR"});
    testsupport::SetEnvVar("ZRN_REGISTRYDIR", registry.str());
    TimeServer server(TimeServer::Reply::Good);
    Put(m_root.path() / "etc/systemd/timesyncd.conf", "[Time]\nNTP=" + server.Address() + "\n");
    osplat::HwSetRootOverride(m_root.str().c_str());
    testsupport::LogCapture log;
    size_t mark = log.Mark();
    EXPECT_STREQ(GetNetworkTime(nullptr), "2021-03-01 09:05:07.450");
    EXPECT_TRUE(log.Since(mark, true).empty());
}

TEST_F(SysInfoTest, ConfiguredServerWithFlagsAndNoTerminator) {
    testsupport::TempDir registry;
    testsupport::EnvGuard env({"ZRN_REGISTRYDIR"});
    testsupport::SetEnvVar("ZRN_REGISTRYDIR", registry.str());
    TimeServer server(TimeServer::Reply::Good);
    Put(fs::path(registry.str()) / "machine/SYSTEM/CurrentControlSet/services/W32Time/Parameters/NtpServer",
        server.Address() + ",0x9");
    EXPECT_STREQ(GetNetworkTime(""), "2021-03-01 09:05:07.450");
}

#endif

}  // namespace
