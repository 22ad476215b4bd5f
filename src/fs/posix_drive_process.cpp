#include "fs/posix_drive_process.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fs/file_system.h"
#include "fs/posix_fd.h"

extern char** environ;

namespace halvaro::fs {

namespace {

// The folders the tools come from. PATH is not used: it could put another
// program in place of mkfs while this one may run with root rights.
constexpr const char* kToolFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

std::string findTool(const std::string& name) {
    for (const char* folder : kToolFolders) {
        std::string candidate = std::string(folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Owns a posix_spawn_file_actions_t.
class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

}  // namespace

std::string ToolResult::message() const {
    if (startError != 0) return SystemErrorText(startError);
    std::string text = output;
    // The last line, without the full stop the caller's sentence adds itself.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    const std::size_t lastLine = text.rfind('\n');
    if (lastLine != std::string::npos) text.erase(0, lastLine + 1);
    if (text.empty()) return "Rückgabewert " + std::to_string(exitCode);
    return text;
}

ToolResult runSystemTool(const std::vector<std::string>& argv) {
    ToolResult result;
    const std::string program = argv.empty() ? std::string() : findTool(argv.front());
    if (program.empty()) {
        result.startError = ENOENT;
        return result;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.startError = errno;
        return result;
    }
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);

    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 1);
    ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 2);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawnError =
        ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, args.data(), environ);
    writeEnd.reset();  // the child holds its own copy; EOF comes when it ends
    if (spawnError != 0) {
        result.startError = spawnError;
        return result;
    }
    result.output = readAll(readEnd.get());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.startError = errno;
            return result;
        }
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace halvaro::fs
