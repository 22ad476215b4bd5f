#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace halvaro::test {

// A real desktop notification server, stood up privately for one test: a
// session bus of its own (dbus-daemon --session), an Xvfb display on a free
// number, Debian's dunst on both, and dbus-monitor writing what is sent to
// org.freedesktop.Notifications into `folder`/monitor.txt. The machine's own
// session bus and displays are left alone. When the object goes (also after a
// failed assertion) it stops what it started, by process id.
class NotificationServer {
public:
    explicit NotificationServer(const std::string& folder);
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    // Empty when the server runs, else what failed or is missing (the test skips with it).
    const std::string& error() const { return m_error; }

    // The private bus, for DBUS_SESSION_BUS_ADDRESS.
    const std::string& busAddress() const { return m_busAddress; }

    // What dbus-monitor saw sent to the service so far, once it holds `text`
    // or after some seconds.
    std::string receivedOnceItHolds(const std::string& text) const;

    // The notifications dunst shows or keeps waiting now (dunstctl count).
    int notificationsHeld() const;

    // Stops dunst where it stands (SIGSTOP), as a desktop that hangs; it goes
    // on (SIGCONT) with resume() and before the object goes.
    void freeze();
    void resume();

private:
    pid_t start(const std::vector<std::string>& argv, const std::string& output,
                const std::vector<std::string>& environment);
    bool waitForName(const std::string& name) const;

    std::string m_folder;
    std::string m_busAddress;
    std::string m_display;
    std::vector<pid_t> m_started;  // stopped last to first
    pid_t m_dunst = -1;
    std::string m_error;
};

}  // namespace halvaro::test
