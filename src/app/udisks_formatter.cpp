#include "app/udisks_formatter.h"

#include <limits>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QFile>

#include "app/wait_box.h"
#include "fs/file_system_kind.h"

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

// One method call of the service; the event loop runs until its answer comes.
QDBusMessage call(const QDBusConnection& bus, WaitBox& wait, const QString& path,
                  const QString& interface, const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, kWaitForever));
    if (!watcher.isFinished()) wait.waitFor(&watcher, &QDBusPendingCallWatcher::finished);
    return watcher.reply();
}

bool failed(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

// The service's own words, in English, after a German one where it is known.
std::string errorText(const QDBusMessage& reply) {
    const QString text = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    if (reply.errorName() == kDismissed) {
        return "die Anmeldung wurde abgebrochen (" + text.toStdString() + ")";
    }
    if (reply.errorName().startsWith(kNotAuthorized)) {
        return "das System erlaubt es diesem Benutzer nicht (" + text.toStdString() + ")";
    }
    return text.toStdString();
}

// The result for a failed step: the user's dismissal of the password prompt
// is a cancel, missing rights mean the drive cannot be formatted here.
int resultOf(const QDBusMessage& reply) {
    if (reply.errorName() == kDismissed) return fs::kFormatCancelled;
    if (reply.errorName().startsWith(kNotAuthorized)) return fs::kFormatImpossible;
    return fs::kFormatError;
}

// The UDisks object that stands for `device`; empty when there is not exactly one.
QString objectOf(const QDBusConnection& bus, WaitBox& wait, const std::string& device,
                 QDBusMessage& reply) {
    const QVariantMap deviceSelector{{QStringLiteral("path"), QFile::decodeName(device.c_str())}};
    reply = call(bus, wait, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
                 QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("ResolveDevice"),
                 {deviceSelector, QVariantMap()});
    if (failed(reply) || reply.arguments().isEmpty()) return {};
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().front());
    return objects.size() == 1 ? objects.front().path() : QString();
}

// Where the file system of `object` is mounted now (the first place); empty when nowhere.
std::string mountPointOf(const QDBusConnection& bus, WaitBox& wait, const QString& object) {
    const QDBusMessage reply =
        call(bus, wait, object, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {kFilesystem, QStringLiteral("MountPoints")});
    if (failed(reply) || reply.arguments().isEmpty()) return {};
    const QDBusVariant value = qdbus_cast<QDBusVariant>(reply.arguments().front());
    const auto places = qdbus_cast<QList<QByteArray>>(value.variant());
    if (places.isEmpty()) return {};
    // Byte strings as UDisks sends them: with a closing NUL.
    return places.front().constData();
}

}  // namespace

bool UDisksFormatter::available() {
    return m_bus.isConnected() && m_bus.interface()->isServiceRegistered(kService).value();
}

fs::FormatOutcome UDisksFormatter::format(const fs::DriveInfo& drive, fs::FileSystemKind kind,
                                          const std::string& label) {
    if (std::string problem = fs::labelProblem(kind, label); !problem.empty()) {
        return {fs::kFormatError, problem};
    }
    WaitBox wait(QStringLiteral("Das Laufwerk %1 wird formatiert. Bitte warten …")
                     .arg(QFile::decodeName(drive.device.c_str())),
                 m_owner);
    QDBusMessage reply;
    const QString object = objectOf(m_bus, wait, drive.device, reply);
    if (object.isEmpty()) {
        fs::FormatOutcome unknown(fs::kFormatError,
                                  "UDisks kennt das Gerät " + drive.device + " nicht" +
                                      (failed(reply) ? ": " + errorText(reply) : "") + ".");
        unknown.driveUnknown = true;
        return unknown;
    }
    reply = call(m_bus, wait, object, kFilesystem, QStringLiteral("Unmount"), {QVariantMap()});
    if (failed(reply)) {
        return {resultOf(reply),
                "Das Laufwerk konnte nicht ausgehängt werden: " + errorText(reply) + "."};
    }
    QVariantMap options{{QStringLiteral("label"), QString::fromStdString(label)}};
    if (kind == fs::FileSystemKind::Ext4) options.insert(QStringLiteral("take-ownership"), true);
    const QDBusMessage format = call(m_bus, wait, object, kBlock, QStringLiteral("Format"),
                                     {QString::fromUtf8(fs::mountTypeName(kind)), options});
    reply = call(m_bus, wait, object, kFilesystem, QStringLiteral("Mount"), {QVariantMap()});
    // A desktop's automounter may have been quicker; it mounted it somewhere then.
    const bool mounted = !failed(reply) || reply.errorName() == kAlreadyMounted;
    const std::string mountPoint =
        !failed(reply) && !reply.arguments().isEmpty()
            ? QFile::encodeName(reply.arguments().front().toString()).toStdString()
            : (mounted ? mountPointOf(m_bus, wait, object) : std::string());
    if (failed(format)) {
        return {resultOf(format),
                "Das Dateisystem konnte nicht angelegt werden: " + errorText(format) +
                    (mounted ? "." : ". Das Laufwerk ist nicht mehr eingehängt.")};
    }
    if (!mounted || mountPoint.empty()) {
        return {fs::kFormatError,
                "Das Laufwerk wurde formatiert, konnte aber nicht wieder eingehängt werden: " +
                    (mounted ? std::string("UDisks nennt keinen Ort") : errorText(reply)) + "."};
    }
    return {static_cast<int>(kind), {}, mountPoint};
}

}  // namespace halvaro::app
