/*
 * Starts a private bus, a virtual display, a bus monitor and dunst, in that order because the
 * later ones connect to the earlier. The constructor waits for a visible sign of each stage, such
 * as a socket, a bus name or a line in the monitor's file, and stops with m_error set when one
 * does not come. Process ids are collected in m_started as they appear, so the destructor can end
 * them backward even after a constructor that stopped halfway.
 */
#include "support/notification_server.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/temp_dir.h"

namespace halvaro::test {

namespace {

using Clock = std::chrono::steady_clock;
// The display's socket and dunst's bus name each get a limit of this length, counted from when
// their own wait begins.
constexpr auto kStartTime = std::chrono::seconds(10);

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The output of shell command `command`; empty when it fails.
std::string outputOf(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    // What a failing command printed before it failed is dropped, so callers need to test only for
    // the text they expect.
    return ::pclose(pipe) == 0 ? out : std::string();
}

}  // namespace

NotificationServer::NotificationServer(const std::string& folder) : m_folder(folder) {
    for (const char* program :
         {"dbus-daemon", "dbus-monitor", "dbus-send", "Xvfb", "dunst", "dunstctl"}) {
        if (!onPath(program)) {
            m_error = std::string(program) + " is not installed";
            return;
        }
    }
    // The bus prints its address and process id, then forks away from us.
    const std::string printed =
        outputOf("dbus-daemon --session --fork --print-address=1 --print-pid=1 </dev/null");
    const std::size_t newline = printed.find('\n');
    if (newline == std::string::npos) {
        m_error = "dbus-daemon did not start";
        return;
    }
    m_busAddress = printed.substr(0, newline);
    // First in the list and so the last to be stopped, after the programs that are connected to
    // the bus. atoi reads the second printed line and stops at its end.
    m_started.push_back(static_cast<pid_t>(std::atoi(printed.c_str() + newline + 1)));
    // A display number nobody uses: no socket and no lock file.
    for (int number = 40; number < 100 && m_display.empty(); ++number) {
        const std::string n = std::to_string(number);
        struct stat st {};
        if (::stat(("/tmp/.X11-unix/X" + n).c_str(), &st) != 0 &&
            ::stat(("/tmp/.X" + n + "-lock").c_str(), &st) != 0) {
            m_display = ":" + n;
        }
    }
    const pid_t xvfb = start({"Xvfb", m_display, "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                             m_folder + "/xvfb.txt", {});
    const auto deadline = Clock::now() + kStartTime;
    // For display ":40" this is /tmp/.X11-unix/X40; the server makes it when it begins to listen,
    // and a client started earlier could not connect.
    const std::string socket = "/tmp/.X11-unix/X" + m_display.substr(1);
    struct stat st {};
    while (::stat(socket.c_str(), &st) != 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The loop above ends on success and on timeout alike, so the socket is looked for once more
    // to tell them apart.
    if (xvfb < 0 || ::stat(socket.c_str(), &st) != 0) {
        m_error = "Xvfb did not start on " + m_display;
        return;
    }
    const std::vector<std::string> environment = {"DISPLAY=" + m_display,
                                                  "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress};
    start({"dbus-monitor", "--address", m_busAddress, "interface='org.freedesktop.Notifications'"},
          m_folder + "/monitor.txt", environment);
    m_dunst = start({"dunst"}, m_folder + "/dunst.txt", environment);
    if (!waitForName("org.freedesktop.Notifications")) {
        m_error = "dunst took no name on the bus: " + readFile(m_folder + "/dunst.txt");
        return;
    }
    // The monitor has become one once the bus took its name away.
    if (receivedOnceItHolds("member=NameLost").find("member=NameLost") == std::string::npos) {
        m_error = "dbus-monitor did not start: " + readFile(m_folder + "/monitor.txt");
    }
}

void NotificationServer::freeze() {
    // The id is -1 until dunst has been started, and kill() with -1 would signal every process
    // this user may signal.
    if (m_dunst > 0) ::kill(m_dunst, SIGSTOP);
}

void NotificationServer::resume() {
    if (m_dunst > 0) ::kill(m_dunst, SIGCONT);
}

NotificationServer::~NotificationServer() {
    // A stopped process does not act on SIGTERM until it is continued, so without this waitpid()
    // below would block on a frozen dunst.
    resume();
    for (auto it = m_started.rbegin(); it != m_started.rend(); ++it) {
        // Id 0 would make kill() signal the test's own process group; atoi yields 0 when the bus
        // printed no number.
        if (*it <= 0) continue;
        ::kill(*it, SIGTERM);
        // The bus forked away from us and is no child to wait for.
        ::waitpid(*it, nullptr, 0);
    }
}

// Runs argv in a child whose output and errors go to the file `output`. A program that cannot be
// run shows up just as exit status 127 in the child, not in the returned id, so callers must wait
// for a sign that it is up.
pid_t NotificationServer::start(const std::vector<std::string>& argv, const std::string& output,
                                const std::vector<std::string>& environment) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        for (const std::string& variable : environment) {
            // Splits at the first equals sign, because the value may hold more of them, as a bus
            // address like unix:path=... does.
            const std::size_t equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (child > 0) m_started.push_back(child);
    return child;
}

bool NotificationServer::waitForName(const std::string& name) const {
    const auto deadline = Clock::now() + kStartTime;
    const std::string command = "dbus-send --bus='" + m_busAddress +
                                "' --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                "org.freedesktop.DBus.NameHasOwner string:" +
                                name + " 2>/dev/null";
    while (Clock::now() < deadline) {
        // A failed dbus-send gives empty output, which counts as "not yet" and is tried again.
        if (outputOf(command).find("boolean true") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string NotificationServer::receivedOnceItHolds(const std::string& text) const {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string received = readFile(m_folder + "/monitor.txt");
    // On timeout the text read so far is returned all the same, so callers must search it
    // themselves.
    while (received.find(text) == std::string::npos && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        received = readFile(m_folder + "/monitor.txt");
    }
    return received;
}

int NotificationServer::notificationsHeld() const {
    // dunstctl finds its server through this variable, which is set for the one command and leaves
    // the test's own environment alone. With 2 shown and 3 waiting the sum is 5; a failed call
    // adds 0.
    const std::string prefix = "DBUS_SESSION_BUS_ADDRESS='" + m_busAddress + "' dunstctl count ";
    return std::atoi(outputOf(prefix + "displayed").c_str()) +
           std::atoi(outputOf(prefix + "waiting").c_str());
}

}  // namespace halvaro::test
