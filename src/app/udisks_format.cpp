/*
 * Formats a drive by a chain of blocking D-Bus calls to UDisks2: resolve the device to an object,
 * unmount, format, mount. Each step's reply goes through failed(), and a failed step becomes a
 * result code from resultOf() plus a German sentence ending in the service's own error text. The
 * calling thread stands still during each call, as no event loop runs here.
 */
#include "app/udisks_format.h"

#include <limits>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>

namespace halvaro::app {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kNotAuthorized = QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorized");
const QString kDismissed = QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedDismissed");
const QString kAlreadyMounted = QStringLiteral("org.freedesktop.UDisks2.Error.AlreadyMounted");

// A format of a large drive, or a password prompt the user sits over, takes
// longer than any fixed limit would allow.
constexpr int kWaitForever = std::numeric_limits<int>::max();

QDBusMessage call(const QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, kWaitForever);
}

// Anything but a proper reply counts as failed, so an error message and an invalid, empty message
// are treated alike.
bool failed(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

std::string errorText(const QDBusMessage& reply) {
    const QString text = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return text.toStdString();
}

// The result for a failed step: the user's dismissal of the password prompt
// is a cancel, missing rights mean the drive cannot be formatted here.
int resultOf(const QDBusMessage& reply) {
    // This exact match has to come before the prefix test: the dismissed name itself begins with
    // the NotAuthorized name and would otherwise be reported as impossible instead of cancelled.
    if (reply.errorName() == kDismissed) return fs::kFormatCancelled;
    if (reply.errorName().startsWith(kNotAuthorized)) return fs::kFormatImpossible;
    return fs::kFormatError;
}

// The UDisks object that stands for `device`; empty when there is not exactly one.
QString objectOf(const QDBusConnection& bus, const std::string& device, QDBusMessage& reply) {
    const QVariantMap deviceSelector{{QStringLiteral("path"), QFile::decodeName(device.c_str())}};
    reply = call(bus, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
                 QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("ResolveDevice"),
                 {deviceSelector, QVariantMap()});
    // `reply` goes back to the caller, who can tell a failed call from a successful one that named
    // no single object.
    if (failed(reply) || reply.arguments().isEmpty()) return {};
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().front());
    return objects.size() == 1 ? objects.front().path() : QString();
}

}  // namespace

bool UDisksFormatter::available() {
    // The bus interface is asked only once the connection stands. An error in the query yields
    // false, the default value of the reply.
    return m_bus.isConnected() && m_bus.interface()->isServiceRegistered(kService).value();
}

fs::FormatOutcome UDisksFormatter::format(const fs::DriveInfo& drive, fs::FileSystemKind kind,
                                          const std::string& label) {
    // The label is checked before the first call, so a bad one leaves the drive mounted and
    // untouched.
    if (std::string problem = fs::labelProblem(kind, label); !problem.empty()) {
        return {fs::kFormatError, problem};
    }
    QDBusMessage reply;
    const QString object = objectOf(m_bus, drive.device, reply);
    if (object.isEmpty()) {
        return {fs::kFormatError, "UDisks kennt das Gerät " + drive.device + " nicht" +
                                      (failed(reply) ? ": " + errorText(reply) : "") + "."};
    }
    reply = call(m_bus, object, kFilesystem, QStringLiteral("Unmount"), {QVariantMap()});
    // Any error reply to the unmount ends the job here, before Format could alter the drive.
    if (failed(reply)) {
        return {resultOf(reply),
                "Das Laufwerk konnte nicht ausgehängt werden: " + errorText(reply) + "."};
    }
    QVariantMap options{{QStringLiteral("label"), QString::fromStdString(label)}};
    if (kind == fs::FileSystemKind::Ext4) options.insert(QStringLiteral("take-ownership"), true);
    reply = call(m_bus, object, kBlock, QStringLiteral("Format"),
                 {QString::fromUtf8(fs::mountTypeName(kind)), options});
    // Kept apart because `reply` is overwritten by the mount, while the outcome of the format is
    // still needed below.
    const QDBusMessage format = reply;
    // The mount is tried after a failed format too, so that a drive that can still be mounted does
    // not stay unmounted.
    reply = call(m_bus, object, kFilesystem, QStringLiteral("Mount"), {QVariantMap()});
    // AlreadyMounted serves the purpose as well: the drive is in use again, whoever mounted it.
    const bool mounted = !failed(reply) || reply.errorName() == kAlreadyMounted;
    // A format error takes precedence over a mount error; the latter then only adds the sentence
    // that the drive is no longer mounted.
    if (failed(format)) {
        return {resultOf(format),
                "Das Dateisystem konnte nicht angelegt werden: " + errorText(format) +
                    (mounted ? "." : ". Das Laufwerk ist nicht mehr eingehängt.")};
    }
    if (!mounted) {
        return {fs::kFormatError,
                "Das Laufwerk wurde formatiert, konnte aber nicht wieder eingehängt werden: " +
                    errorText(reply) + "."};
    }
    // Success is reported as the number of the file system kind, with an empty message.
    return {static_cast<int>(kind), {}};
}

}  // namespace halvaro::app
