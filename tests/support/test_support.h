// Helpers shared by the tests: temporary folders, environment restoration,
// native paths and running programs.
#pragma once
#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A fresh folder two levels below the system's temporary folder, removed at
// the end with the folder that holds it: a path rule that breaks and climbs
// one ".." out of the test's folder lands in the holder, never in the
// temporary folder itself.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    // The folder (joined with a relative path) as a UTF-8 string in native form.
    std::string str(const std::string& a_relative = "") const;

private:
    std::filesystem::path m_holder;
    std::filesystem::path m_path;
};

// Restores the named variables to what they were when the guard was made.
class EnvGuard {
public:
    explicit EnvGuard(std::vector<std::string> a_names);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A path written once with '/' turned into the platform's native form.
std::string NativePath(const std::string& a_path);

// A program path given at build time, in the form the running platform can
// start (under Wine a Linux path becomes a Z: path).
std::string ProgramPath(const std::string& a_path);

std::optional<std::string> GetEnvVar(const std::string& a_name);
void SetEnvVar(const std::string& a_name, const std::optional<std::string>& a_value);

std::string ReadFile(const std::string& a_path);

struct RunResult {
    bool started = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs a program with arguments, capturing its standard output and error.
RunResult Run(const std::vector<std::string>& a_args);

// A symbolic link at a_link to a_target (both native paths), made by the
// system under the tree: on Linux a symlink; under Wine a Unix link made from
// the Linux side of the prefix, which Wine follows as Windows follows a
// junction. False where no such link can be made.
bool MakeLink(const std::string& a_target, const std::string& a_link);
// A second name (hard link) of an existing file, made the same way.
bool MakeHardLink(const std::string& a_target, const std::string& a_link);
// Removes such a link itself (never its target).
bool RemoveLink(const std::string& a_link);

// In a child process started by a test running as root: drops every group
// and becomes the account nobody, as an attacker without rights would be.
// False where that cannot be done (not root, or no such system).
bool BecomeNobody();

// Runs a_fn in a child process that has become nobody; true when the child
// could and a_fn said so. False on Windows.
bool AsNobody(const std::function<bool()>& a_fn);

}  // namespace testsupport
