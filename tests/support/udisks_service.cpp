#include "support/udisks_service.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "fs/linux_mount_table.h"
#include "fs/posix_drive_process.h"
#include "fs/posix_fd.h"
#include "support/drive_image.h"
#include "support/without_access_override.h"

namespace halvaro::test {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kBusVariable = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr const char* kUDisksName = "org.freedesktop.UDisks2";
constexpr const char* kPolicyKitName = "org.freedesktop.PolicyKit1";
// How long a daemon may take to come up, and udisksd to catch up with udev.
constexpr auto kWaitTime = 20s;
constexpr auto kTurnTime = 120s;
constexpr const char* kTurnLock = "/run/lock/halvaro-test-udisks.lock";
constexpr const char* kRuleFolder = "/etc/polkit-1/rules.d";
constexpr const char* kRulePrefix = "49-halvaro-test-";
// Where udisksd makes the mount points of its users.
constexpr const char* kMediaFolder = "/media";

// The first of `candidates` that can be run, empty when none can: the
// programs sit in different folders on different systems.
std::string firstProgram(std::initializer_list<const char*> candidates) {
    for (const char* path : candidates) {
        if (::access(path, X_OK) == 0) return path;
    }
    return {};
}

std::string dbusDaemonProgram() {
    return firstProgram({"/usr/bin/dbus-daemon", "/bin/dbus-daemon"});
}

std::string polkitdProgram() {
    return firstProgram(
        {"/usr/lib/polkit-1/polkitd", "/usr/libexec/polkitd", "/usr/libexec/polkit-1/polkitd"});
}

std::string udevdProgram() {
    return firstProgram({"/lib/systemd/systemd-udevd", "/usr/lib/systemd/systemd-udevd"});
}

std::string udisksdProgram() {
    return firstProgram({"/usr/libexec/udisks2/udisksd", "/usr/lib/udisks2/udisksd"});
}

std::string trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    text.erase(0, first);
    text.erase(text.find_last_not_of(" \t\n") + 1);
    return text;
}

std::string lastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        if (!trimmed(line).empty()) last = trimmed(line);
    }
    return last;
}

// The value of "Key: value" in udisksctl's listing, empty when it has none.
std::string listedValue(const std::string& listing, const std::string& key) {
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.starts_with(key + ":")) return trimmed(line.substr(key.size() + 1));
    }
    return {};
}

// True when a process runs `program`: a second udisksd would share the
// machine's one's state in /run/udisks2 and could disturb it.
bool programRuns(const std::string& program) {
    std::error_code ec;
    const stdfs::path wanted = stdfs::canonical(program, ec);
    for (const auto& entry : stdfs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkEc;
        const stdfs::path exe = stdfs::read_symlink(entry.path() / "exe", linkEc);
        if (!linkEc && exe == wanted) return true;
    }
    return false;
}

bool udevAnswers() {
    return fs::runSystemTool({"udevadm", "control", "--ping", "--timeout=2"}).succeeded();
}

// The Debian system bus configuration with the socket and pid file moved to
// `dir`, and without what reaches out of the test: the activation helper and
// the service folders (the bus would start daemons no one stops) and syslog.
// The bus keeps root's identity: one that changes its user loses the signal
// that ends it with a test process that dies, and polkitd ends with the bus.
std::string busConfiguration(const std::string& dir, std::string& error) {
    std::ifstream in("/usr/share/dbus-1/system.conf");
    if (!in) {
        error = "cannot read /usr/share/dbus-1/system.conf";
        return {};
    }
    std::string config;
    std::string line;
    while (std::getline(in, line)) {
        const std::string item = trimmed(line);
        if (item.starts_with("<servicehelper>") || item == "<standard_system_servicedirs/>" ||
            item == "<syslog/>" || item.starts_with("<user>")) {
            continue;
        }
        if (item.starts_with("<listen>")) {
            line = "  <listen>unix:path=" + dir + "/system_bus_socket</listen>";
        } else if (item.starts_with("<pidfile>")) {
            line = "  <pidfile>" + dir + "/bus.pid</pidfile>";
        } else if (item == "<includedir>system.d</includedir>") {
            // Relative to the file's folder, which is no longer /usr/share/dbus-1.
            line = "  <includedir>/usr/share/dbus-1/system.d</includedir>";
        }
        config += line + "\n";
    }
    return config;
}

// Waits until `fd` has a whole line or is closed; false at `deadline`.
bool readLine(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string text;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

std::vector<std::string> mountPoints() {
    std::vector<std::string> points;
    for (const fs::MountEntry& mount : fs::currentMounts()) points.push_back(mount.mountPoint);
    return points;
}

// The names in `folder`, empty when it cannot be listed (the machine may have none).
std::vector<std::string> namesInIfAny(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : stdfs::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool isPlainUserName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

}  // namespace

UDisksService::UDisksService(const std::string& folder)
    : m_dir(folder + "/udisks"), m_busAddress("unix:path=" + m_dir + "/system_bus_socket") {
    m_bus.name = "dbus-daemon";
    m_polkit.name = "polkitd";
    m_udev.name = "systemd-udevd";
    m_udisks.name = "udisksd";
    if (!runsAsRoot()) {
        m_error = "needs root to start system services";
        return;
    }
    start();
}

UDisksService::~UDisksService() {
    const bool udisksRan = m_udisks.pid > 0;
    stop(m_udisks);
    // A test that failed between mount and unmount would keep its loop device busy.
    if (udisksRan) takeOffNewMounts();
    stop(m_polkit);
    stop(m_udev);
    stop(m_bus);
    std::error_code ec;
    if (!m_ruleFile.empty()) stdfs::remove(m_ruleFile, ec);
    if (m_busAddressSet) {
        if (m_hadOldBusAddress) {
            ::setenv(kBusVariable, m_oldBusAddress.c_str(), 1);
        } else {
            ::unsetenv(kBusVariable);
        }
    }
    stdfs::remove_all(m_dir, ec);
    if (m_lockFd >= 0) ::close(m_lockFd);
}

bool UDisksService::takeTurn() {
    m_lockFd = ::open(kTurnLock, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_lockFd < 0) {
        return fail(std::string("cannot open ") + kTurnLock + ": " + std::strerror(errno));
    }
    const Deadline deadline = std::chrono::steady_clock::now() + kTurnTime;
    while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return fail(std::string("cannot lock ") + kTurnLock + ": " + std::strerror(errno));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return fail("another test's UDisks service still runs after " +
                        std::to_string(kTurnTime.count()) + " s");
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

bool UDisksService::start() {
    if (!takeTurn()) return false;
    // Rules left by a test process that died: only the one holding the turn
    // has any, so a stale one would let its user do all the longer.
    std::error_code ec;
    for (const std::string& name : namesInIfAny(kRuleFolder)) {
        if (name.starts_with(kRulePrefix)) stdfs::remove(std::string(kRuleFolder) + "/" + name, ec);
    }
    for (const auto& [name, program] :
         {std::pair{"dbus-daemon", dbusDaemonProgram()}, std::pair{"polkitd", polkitdProgram()},
          std::pair{"systemd-udevd", udevdProgram()}, std::pair{"udisksd", udisksdProgram()}}) {
        if (program.empty()) return fail(std::string(name) + " is not installed");
    }
    if (programRuns(udisksdProgram())) return fail("udisksd already runs on this machine");
    if (m_busAddress.size() - 10 >= sizeof(sockaddr_un::sun_path)) {
        return fail("the bus socket path is too long: " + m_busAddress);
    }

    stdfs::create_directories(m_dir, ec);
    stdfs::permissions(m_dir, stdfs::perms(0755), ec);
    // polkitd drops root, and plain users use the bus too.
    stdfs::permissions(stdfs::path(m_dir).parent_path(), stdfs::perms::others_exec,
                       stdfs::perm_options::add, ec);
    if (ec) return fail("cannot make " + m_dir + ": " + ec.message());
    for (stdfs::path path = stdfs::canonical(m_dir, ec); !ec && path != path.root_path();
         path = path.parent_path()) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
            return fail(path.string() + " is closed to other users, who must reach the bus");
        }
    }

    const char* old = std::getenv(kBusVariable);
    m_hadOldBusAddress = old != nullptr;
    if (old) m_oldBusAddress = old;
    ::setenv(kBusVariable, m_busAddress.c_str(), 1);
    m_busAddressSet = true;

    const Deadline deadline = std::chrono::steady_clock::now() + kWaitTime;
    if (!startBus(deadline) || !startPolicyKit(deadline) || !startUdev(deadline)) return false;
    m_mountsBefore = mountPoints();
    m_mediaBefore = namesInIfAny(kMediaFolder);
    if (!startDaemon(m_udisks, {udisksdProgram()})) return false;
    return waitForName(kUDisksName, m_udisks, deadline);
}

bool UDisksService::startBus(Deadline deadline) {
    std::string error;
    const std::string config = busConfiguration(m_dir, error);
    if (!error.empty()) return fail(error);
    const std::string configFile = m_dir + "/system.conf";
    {
        std::ofstream out(configFile, std::ios::trunc);
        out << config;
        if (!out) return fail("cannot write " + configFile);
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe: " + std::string(std::strerror(errno)));
    fs::UniqueFd readEnd(fds[0]);
    fs::UniqueFd writeEnd(fds[1]);
    // Run as a child rather than forked off: its process id cannot then be
    // reused by another process before this one has reaped it.
    if (!startDaemon(
            m_bus,
            {dbusDaemonProgram(), "--config-file=" + configFile, "--nofork", "--print-address=3"},
            writeEnd.get())) {
        return false;
    }
    writeEnd.reset();
    // It prints its address once it listens.
    if (!readLine(readEnd.get(), deadline)) return failWithLog(m_bus, "did not start");
    return true;
}

bool UDisksService::startPolicyKit(Deadline deadline) {
    if (!startDaemon(m_polkit, {polkitdProgram(), "--no-debug"})) return false;
    return waitForName(kPolicyKitName, m_polkit, deadline);
}

bool UDisksService::startUdev(Deadline deadline) {
    // Without udev UDisks sees no block device. The machine's own one serves
    // as well, and is not this object's to stop.
    if (udevAnswers()) return true;
    if (!startDaemon(m_udev, {udevdProgram()})) return false;
    return awaitReady(m_udev, deadline, udevAnswers, "did not answer in time");
}

bool UDisksService::startDaemon(Daemon& daemon, const std::vector<std::string>& argv, int readyFd) {
    daemon.log = m_dir + "/" + daemon.name + ".log";
    fs::UniqueFd log(::open(daemon.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    fs::UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!log || !nothing) {
        return fail("cannot open the log of " + daemon.name + ": " + std::strerror(errno));
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe after fork() in a process with threads.
        // Should this process die without stopping it, the daemon goes too
        // (lost by those that change their user, so stop() stays the rule).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(nothing.get(), 0);
        ::dup2(log.get(), 1);
        ::dup2(log.get(), 2);
        if (readyFd == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else if (readyFd >= 0) {
            ::dup2(readyFd, 3);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0) return fail("cannot start " + daemon.name + ": " + std::strerror(errno));
    daemon.pid = pid;
    return true;
}

bool UDisksService::waitForName(const std::string& name, Daemon& owner, Deadline deadline) {
    const auto onBus = [&] {
        const fs::ToolResult reply = fs::runSystemTool(
            {"dbus-send", "--bus=" + m_busAddress, "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name});
        return reply.succeeded() && reply.output.find("boolean true") != std::string::npos;
    };
    return awaitReady(owner, deadline, onBus, "was not on the bus in time");
}

bool UDisksService::awaitReady(Daemon& daemon, Deadline deadline,
                               const std::function<bool()>& ready, const std::string& late) {
    while (!ready()) {
        if (::waitpid(daemon.pid, nullptr, WNOHANG) == daemon.pid) {
            daemon.pid = -1;
            return failWithLog(daemon, "ended before it was ready");
        }
        if (std::chrono::steady_clock::now() > deadline) return failWithLog(daemon, late);
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

bool UDisksService::fail(const std::string& what) {
    m_error = what;
    return false;
}

bool UDisksService::failWithLog(Daemon& daemon, const std::string& what) {
    const std::string said = lastLine(daemon.log);
    return fail(daemon.name + " " + what + (said.empty() ? std::string() : ": " + said));
}

void UDisksService::stop(Daemon& daemon) {
    if (daemon.pid <= 0) return;
    ::kill(daemon.pid, SIGTERM);
    const Deadline deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        const pid_t reaped = ::waitpid(daemon.pid, nullptr, WNOHANG);
        if (reaped == daemon.pid || (reaped < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(daemon.pid, SIGKILL);
            while (::waitpid(daemon.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    daemon.pid = -1;
}

void UDisksService::takeOffNewMounts() {
    const std::string media = std::string(kMediaFolder) + "/";
    std::vector<std::string> points = mountPoints();
    // The newest first, so one mounted within another comes off before it.
    std::reverse(points.begin(), points.end());
    std::error_code ec;
    for (const std::string& point : points) {
        if (!point.starts_with(media) || contains(m_mountsBefore, point)) continue;
        takeOffMountsAt(point);
        stdfs::remove(point, ec);  // udisksd's folder for it; remove() takes only empty ones
    }
    // The users' folders udisksd made, when nothing is left in them.
    for (const std::string& name : namesInIfAny(kMediaFolder)) {
        if (!contains(m_mediaBefore, name)) stdfs::remove(media + name, ec);
    }
}

bool UDisksService::knowsDevice(const std::string& device) {
    if (m_udisks.pid <= 0) return m_error.empty() ? fail("udisksd does not run") : false;
    const std::string sysPath = "/sys/class/block/" + stdfs::path(device).filename().string();
    std::error_code ec;
    if (!device.starts_with("/dev/") || !stdfs::exists(sysPath, ec)) {
        return fail(device + " is not a block device");
    }
    if (const fs::ToolResult trigger =
            fs::runSystemTool({"udevadm", "trigger", "--action=change", sysPath});
        !trigger.succeeded()) {
        return fail("udevadm trigger: " + trigger.message());
    }
    if (const fs::ToolResult settle = fs::runSystemTool({"udevadm", "settle", "--timeout=20"});
        !settle.succeeded()) {
        return fail("udevadm settle: " + settle.message());
    }
    // udisksd learns of udev's result a moment later; wait until it shows the
    // same file system, not just the device, or it may still show the old one.
    const std::string uuid = trimmed(fs::runSystemTool({"udevadm", "info", "--query=property",
                                                        "--property=ID_FS_UUID", "--value", device})
                                         .output);
    const Deadline deadline = std::chrono::steady_clock::now() + kWaitTime;
    for (;;) {
        const fs::ToolResult info = fs::runSystemTool({"udisksctl", "info", "-b", device});
        if (info.succeeded() && (uuid.empty() || listedValue(info.output, "IdUUID") == uuid)) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return fail(info.succeeded() ? "udisks shows " + device + " without file system " + uuid
                                         : "udisksctl info: " + info.message());
        }
        std::this_thread::sleep_for(100ms);
    }
}

bool UDisksService::allowUser(const std::string& userName) {
    if (m_udisks.pid <= 0) return m_error.empty() ? fail("udisksd does not run") : false;
    // The name goes into a script; no quote may end its string.
    if (!isPlainUserName(userName) || ::getpwnam(userName.c_str()) == nullptr) {
        return fail("no user " + userName);
    }
    if (std::find(m_allowedUsers.begin(), m_allowedUsers.end(), userName) == m_allowedUsers.end()) {
        m_allowedUsers.push_back(userName);
    }
    std::string users;
    for (const std::string& user : m_allowedUsers) {
        users += (users.empty() ? "" : " || ") + std::string("subject.user == \"") + user + "\"";
    }
    m_ruleFile =
        std::string(kRuleFolder) + "/" + kRulePrefix + std::to_string(::getpid()) + ".rules";
    const std::string written = m_ruleFile + ".new";  // polkitd reads only *.rules
    bool complete = false;
    {
        std::ofstream out(written, std::ios::trunc);
        out << "// A Halvaro test's, removed when it ends.\n"
               "polkit.addRule(function(action, subject) {\n"
               "    if (action.id.indexOf(\"org.freedesktop.udisks2.\") == 0 && ("
            << users
            << ")) {\n"
               "        return polkit.Result.YES;\n"
               "    }\n"
               "});\n";
        out.close();
        complete = static_cast<bool>(out);
    }
    std::error_code ec;
    stdfs::permissions(written, stdfs::perms(0644), ec);
    if (complete && !ec) stdfs::rename(written, m_ruleFile, ec);
    if (!complete || ec) {
        stdfs::remove(written, ec);
        return fail("cannot install " + m_ruleFile);
    }
    // polkitd notices new rules by itself, but only some time later; once a
    // fresh one owns its name it has read them.
    stop(m_polkit);
    return startPolicyKit(std::chrono::steady_clock::now() + kWaitTime);
}

}  // namespace halvaro::test
