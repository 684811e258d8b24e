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
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

TEST_F(SysInfoTest, ConfiguredServerMessages) {
    testsupport::TempDir registry;
    testsupport::EnvGuard env({"ZRN_REGISTRYDIR"});
    testsupport::SetEnvVar("ZRN_REGISTRYDIR", registry.str());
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
    explicit TimeServer(Reply a_reply) : m_reply(a_reply) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~TimeServer() {
        m_thread.join();
        ::close(m_fd);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    void Serve() {
        pollfd pfd = {m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, 3000) <= 0) return;
        uint8_t request[48];
        sockaddr_in from = {};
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
