#include <cstdint>
#include <systemd/sd-bus.h>

#include "batch/desktop_notice.h"

namespace halvaro::batch {

namespace {

// A notification service that hangs must not hold the end of a timed run.
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

// The urgency hint of freedesktop notifications: 1 normal, 2 critical.
constexpr std::uint8_t kNormal = 1;
constexpr std::uint8_t kCritical = 2;

// Closes the bus connection and frees the reply when the call is over.
struct BusCall {
    sd_bus* bus = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    BusCall() = default;
    BusCall(const BusCall&) = delete;
    BusCall& operator=(const BusCall&) = delete;
    ~BusCall() {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
    }
};

}  // namespace

bool sendDesktopNotice(const DesktopNotice& notice) {
    BusCall call;
    // The user's session bus as sd-bus finds it: DBUS_SESSION_BUS_ADDRESS, else
    // the user manager's bus in XDG_RUNTIME_DIR. It starts no bus of its own.
    if (sd_bus_open_user(&call.bus) < 0) return false;
    if (sd_bus_set_method_call_timeout(call.bus, kCallTimeoutMicroseconds) < 0) return false;
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    return sd_bus_call_method(call.bus, "org.freedesktop.Notifications",
                              "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                              "Notify", &call.error, &call.reply, "susssasa{sv}i", "Halvaro", 0u,
                              "drive-harddisk", notice.summary.c_str(), notice.body.c_str(), 0, 2,
                              "urgency", "y", notice.critical ? kCritical : kNormal,
                              "desktop-entry", "s", "halvaro", -1) >= 0;
}

}  // namespace halvaro::batch
