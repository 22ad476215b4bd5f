#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace halvaro::test {

// The real UDisks2 service, stood up privately for one test: a system bus of
// its own on a socket in `folder`/udisks, with polkitd, udisksd and (when the
// machine runs none) systemd-udevd on it. This process's
// DBUS_SYSTEM_BUS_ADDRESS points at that bus while the object lives, so what
// the test starts (udisksctl, the program's own code) talks to it; the
// machine's own system bus is left alone. When the object goes (also after a
// failed assertion) it stops what it started, by process id, takes off what
// UDisks mounted in /media meanwhile, takes its polkit rule away, restores the
// variable and removes `folder`/udisks. `folder` is made traversable for all
// users, as polkitd and plain users must reach the socket. Needs root.
// Objects in other processes wait for this one to go, as they would share
// udev, /media and the polkit rules.
class UDisksService {
public:
    explicit UDisksService(const std::string& folder);
    ~UDisksService();
    UDisksService(const UDisksService&) = delete;
    UDisksService& operator=(const UDisksService&) = delete;

    // Empty when the service runs, else what failed (the test skips with it);
    // after a failed knowsDevice() or allowUser() it says why that failed.
    const std::string& error() const { return m_error; }

    // "unix:path=<folder>/udisks/system_bus_socket".
    const std::string& busAddress() const { return m_busAddress; }

    // Makes UDisks see block device `device` ("/dev/loop3") as it is now,
    // e.g. after it was attached or formatted: replays its udev event, waits
    // for udev, then until udisksctl shows the device with the file system
    // udev found on it.
    bool knowsDevice(const std::string& device);

    // Lets user `userName` do every UDisks action without asking, through a
    // polkit rule in /etc/polkit-1/rules.d that goes with the object; polkitd
    // is restarted so the rule holds when this returns. Without it a plain
    // user is never authorized here, as no logind runs to vouch for a session.
    bool allowUser(const std::string& userName);

private:
    using Deadline = std::chrono::steady_clock::time_point;

    // A process this object started and must stop.
    struct Daemon {
        pid_t pid = -1;
        std::string name;
        std::string log;
    };

    bool start();
    bool takeTurn();
    bool startBus(Deadline deadline);
    bool startPolicyKit(Deadline deadline);
    bool startUdev(Deadline deadline);
    bool startDaemon(Daemon& daemon, const std::vector<std::string>& argv, int readyFd = -1);
    bool waitForName(const std::string& name, Daemon& owner, Deadline deadline);
    // Polls `ready` until it holds; fails, naming `late`, when the deadline passes
    // first, and when `daemon` ends meanwhile.
    bool awaitReady(Daemon& daemon, Deadline deadline, const std::function<bool()>& ready,
                    const std::string& late);
    bool fail(const std::string& what);
    bool failWithLog(Daemon& daemon, const std::string& what);
    void stop(Daemon& daemon);
    void takeOffNewMounts();

    int m_lockFd = -1;
    std::string m_dir;
    std::string m_busAddress;
    std::string m_oldBusAddress;
    bool m_hadOldBusAddress = false;
    bool m_busAddressSet = false;
    Daemon m_bus;
    Daemon m_polkit;
    Daemon m_udev;
    Daemon m_udisks;
    std::string m_ruleFile;
    std::vector<std::string> m_allowedUsers;
    std::vector<std::string> m_mountsBefore;
    std::vector<std::string> m_mediaBefore;
    std::string m_error;
};

}  // namespace halvaro::test
