// Raw printing: on Linux through a private cupsd with a queue whose backend
// keeps each job's bytes; on Windows (Wine has no printers) statuses only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "os/file/file.h"
#include "os/platform/printer.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

#if !defined(_WIN32)
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;
using testsupport::EnvGuard;
using testsupport::ReadFile;
using testsupport::SetEnvVar;
using testsupport::TempDir;

namespace {

constexpr const char* kQueue = "zrntest";

#if !defined(_WIN32)
// A cupsd of our own on a socket in a temporary folder, with one raw queue
// whose backend writes each job to <out>/job-<id>.prn.
class CupsServer {
public:
    CupsServer() { m_reason = Start(); }
    ~CupsServer() {
        // m_pid is still -1 when Start() gave up before the server ran, and kill(-1) would signal
        // every process it may reach. Waiting for the server to exit also keeps it from using
        // m_dir while the folder is being removed, as members go after this body.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    // Empty when the server runs; else why not.
    const std::string& Reason() const { return m_reason; }
    std::string Out() const { return m_dir.str("out"); }

    // The job's bytes once the backend has put them down; empty if none came.
    std::string WaitForJob(int a_iJob) const {
        const std::string path = m_dir.str("out/job-" + std::to_string(a_iJob) + ".prn");
        // Gives the job up to 300 x 100 ms, or 30 seconds. The backend renames its file into place
        // only when it is complete, so a path that exists can be read at once.
        for (int i = 0; i < 300 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return ReadFile(path);
    }

    // Runs lpadmin or lpstat against this server: their output, or "failed".
    std::string Client(const std::vector<std::string>& a_args) const {
        // On success only standard output comes back, so a command that succeeds silently gives an
        // empty string; callers compare with that.
        testsupport::RunResult result = testsupport::Run(a_args);
        return result.started && result.exitCode == 0 ? result.out : "failed: " + result.err;
    }

private:
    // Returns the reason of the first step that fails, or an empty string. It runs in the
    // constructor's body, when the members below already have their initial values.
    std::string Start() {
        if (::geteuid() != 0) return "cupsd needs root";
        if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/sbin/lpadmin")) return "cupsd is not installed";
        struct group* lp = ::getgrnam("lp");
        if (!lp) return "no group lp";
        const std::string root = m_dir.str();
        for (const char* sub : {"spool", "spool/tmp", "cache", "state", "state/certs", "log", "out", "bin", "bin/backend"})
            fs::create_directories(m_dir.str(sub));
        // The lp group may read and enter these folders but not write to them; others get nothing.
        for (const char* sub : {"", "spool", "spool/tmp", "cache", "state", "state/certs", "log"}) {
            (void)::chown(m_dir.str(sub).c_str(), 0, lp->gr_gid);
            fs::permissions(m_dir.str(sub), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        }
        // The private ServerBin links to the installed CUPS programs, but backend stays a real
        // folder that holds only the capture script. Linking that entry too would fail, since the
        // folder already exists.
        for (const auto& entry : fs::directory_iterator("/usr/lib/cups")) {
            if (entry.path().filename() == "backend") continue;
            fs::create_symlink(entry.path(), m_dir.str("bin") + "/" + entry.path().filename().string());
        }
        const std::string capture = m_dir.str("bin/backend/capture");
        // CUPS runs a backend without arguments to list devices. For a job, $1 is the job id and
        // $6 the file to print, which is absent when the data comes on standard input. The output
        // folder is the device URI without its "capture:" prefix. Writing under a hidden name and
        // then moving it keeps WaitForJob from seeing half a job.
        std::ofstream(capture) << "#!/bin/sh\n"
                                  "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"capture\"'; exit 0; fi\n"
                                  "out=${DEVICE_URI#capture:}\n"
                                  "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out/.job-$1\" || exit 1\n"
                                  "mv \"$out/.job-$1\" \"$out/job-$1.prn\"\n";
        // CUPS runs a backend as root when group and others have no rights to it, and this one
        // needs that to write into the out folder, which belongs to root.
        fs::permissions(capture, fs::perms::owner_all);
        m_socket = root + "/cups.sock";
        std::ofstream(m_dir.str("cupsd.conf")) << "Listen " << m_socket
                                               << "\nBrowsing No\nWebInterface No\nLogLevel warn\n"
                                                  "<Location />\n  Allow all\n</Location>\n";
        std::ofstream(m_dir.str("cups-files.conf"))
            << "ServerRoot " << root << "\nRequestRoot " << root << "/spool\nTempDir " << root
            << "/spool/tmp\nCacheDir " << root << "/cache\nStateDir " << root << "/state\nServerBin " << root
            << "/bin\nAccessLog " << root << "/log/access_log\nErrorLog " << root << "/log/error_log\nPageLog "
            << root << "/log/page_log\n";
        // With -f the server stays in the foreground, so the spawned pid is the server's own and
        // the destructor can stop it.
        std::vector<std::string> args = {"/usr/sbin/cupsd", "-f", "-c", m_dir.str("cupsd.conf"), "-s",
                                         m_dir.str("cups-files.conf")};
        // These pointers lead into the strings of args, which must stay unchanged until the spawn;
        // the list ends with a null.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            // A failed spawn leaves the pid unspecified, and the destructor must not signal it.
            m_pid = -1;
            return "cupsd did not start";
        }
        // The socket appears some time after the spawn, so this tries for about 10 seconds.
        for (int i = 0; i < 100 && !Answers(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!Answers()) return "cupsd does not answer: " + ReadFile(m_dir.str("log/error_log"));
        // Has to come before lpadmin, which finds this server through the variable, as PrintRaw
        // does later.
        SetEnvVar("CUPS_SERVER", m_socket);
        // After -p, -E enables the queue and makes it accept jobs; placed before it, the option
        // would ask for encryption instead.
        std::string added = Client({"/usr/sbin/lpadmin", "-p", kQueue, "-v", "capture:" + Out(), "-E"});
        if (!added.empty()) return "lpadmin " + added + ReadFile(m_dir.str("log/error_log"));
        return "";
    }

    // A connection that is accepted counts as an answer; no request is sent.
    bool Answers() const {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (m_socket.size() >= sizeof(address.sun_path)) return false;
        std::copy(m_socket.begin(), m_socket.end(), address.sun_path);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return ok;
    }

    TempDir m_dir;
    std::string m_socket;
    pid_t m_pid = -1;
    std::string m_reason;
};
#endif

}  // namespace

TEST(PrintRaw, RefusesBadArguments) {
    COsFile file;
    EXPECT_EQ(file.PrintRaw(nullptr, "x", 1), EOSSTS_INVALIDARG);
    EXPECT_EQ(file.PrintRaw(kQueue, nullptr, 1), EOSSTS_INVALIDARG);
}

#if defined(_WIN32)
TEST(PrintRaw, UnknownPrinterFailsQuietly) {
    testsupport::LogCapture log;
    COsFile file;
    size_t mark = log.Mark();
    EXPECT_EQ(file.PrintRaw("no such printer", "x", 1), EOSSTS_FAILURE);
    EXPECT_TRUE(testsupport::LinesMatch(log.Since(mark, true), {}));
}
#else
TEST(PrintRaw, SendsTheBytesToTheQueue) {
    // Must be made before cups, whose start sets this variable.
    EnvGuard env({"CUPS_SERVER"});
    CupsServer cups;
    if (!cups.Reason().empty()) GTEST_SKIP() << cups.Reason();
    testsupport::LogCapture log;
    COsFile file;
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // With the 200,000 letters added next the job is 200,015 bytes long.
    std::string data("\x1b@raw\0bytes\0\xff\r\n", 15);
    data += std::string(200000, 'q');  // more than one piece
    size_t mark = log.Mark();
    ASSERT_EQ(file.PrintRaw(kQueue, data.data(), static_cast<uint32_t>(data.size())), EOSSTS_SUCCESS);
    // The new server numbers its jobs from 1. The unknown queue below uses up no number, the cut
    // job becomes 2 and "next" becomes 3.
    EXPECT_EQ(cups.WaitForJob(1), data);

    // An unknown queue: 1, and nothing in the log.
    EXPECT_EQ(file.PrintRaw("nosuchqueue", data.data(), 4), EOSSTS_FAILURE);
    EXPECT_TRUE(testsupport::LinesMatch(log.Since(mark, true), {}));

    // A write that fails half way cancels the job instead of ending it: the
    // next job's bytes arrive and the cut one's never do.
    osplat::SetPrintWriteFault(true);
    EXPECT_EQ(file.PrintRaw(kQueue, data.data(), static_cast<uint32_t>(data.size())), EOSSTS_FAILURE);
    osplat::SetPrintWriteFault(false);
    ASSERT_EQ(file.PrintRaw(kQueue, "next", 4), EOSSTS_SUCCESS);
    EXPECT_EQ(cups.WaitForJob(3), "next");
    // Checked only once job 3 has arrived: the queue takes its jobs in order, so job 2 would have
    // been written by now.
    EXPECT_FALSE(fs::exists(cups.Out() + "/job-2.prn"));
    // Cancelled, not left waiting for the rest of its document.
    EXPECT_EQ(cups.Client({"/usr/bin/lpstat", "-o", kQueue}), "");
}
#endif
