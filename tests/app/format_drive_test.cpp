#include "app/format_drive.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "app/format_confirm_dialog.h"
#include "app/main_window.h"
#include "app/udisks_format.h"
#include "fs/posix_drive_process.h"
#include "support/loop_drive.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

using namespace halvaro;

namespace {

const QString kWarning =
    QStringLiteral("Prüfen Sie unbedingt im folgenden Dialog das zu formatierende Laufwerk !");
const QString kNoDrive = QStringLiteral("Es konnte kein Laufwerk zum Formatieren gefunden werden.");
const QString kFailed = QStringLiteral("Das Formatieren war nicht erfolgreich.");

// Answers the format dialogs as a test says and records what was shown.
class AnsweringDialogs : public app::FormatDialogs {
public:
    bool okToWarning = true;
    // Answers the confirmation; none (Cancel) when unset.
    std::function<std::optional<run::FormatRequest>(const fs::DriveInfo&)> answer;
    QStringList shown;

    bool confirmWarning(QWidget*, const QString& text) override {
        shown << QStringLiteral("Warnung: ") + text;
        return okToWarning;
    }
    std::optional<run::FormatRequest> confirmFormat(QWidget*, const fs::DriveInfo& drive) override {
        shown << QStringLiteral("Bestätigung: ") + QString::fromStdString(drive.device);
        return answer ? answer(drive) : std::nullopt;
    }
    void showMessage(QWidget*, const QString& text, const QString& details) override {
        shown << QStringLiteral("Meldung: ") + text;
        lastDetails = details;
    }
    QString lastDetails;
};

QString q(const std::string& text) { return QString::fromStdString(text); }

// The test program's folder stands for the program's: it lies on no drive a test formats.
std::string programFolder() {
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/";
}

// A bus of the test's own: a dbus-daemon it starts and stops.
class PrivateBus {
public:
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead()) {
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("udisks-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("udisks-client"));
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    const QString& address() const { return m_address; }
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
};

// Stands in for the UDisks2 service: answers the calls of a format with the
// system's tools on the test's own loop drive and records them. It works in
// a thread of its own, as the service's process would.
class FakeUDisks : public QDBusVirtualObject {
public:
    static inline const QString kObject =
        QStringLiteral("/org/freedesktop/UDisks2/block_devices/testloop");

    explicit FakeUDisks(const test::LoopDrive& drive) : m_drive(drive) {}

    QString refuseUnmountWith;  // an error name to answer Unmount with

    QStringList calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        QDBusMessage reply;
        if (member == QStringLiteral("ResolveDevice")) {
            const QString path = qdbus_cast<QVariantMap>(args.value(0)).value("path").toString();
            record(member + ' ' + path);
            QList<QDBusObjectPath> found;
            if (path == QString::fromStdString(m_drive.device())) found << QDBusObjectPath(kObject);
            reply = message.createReply(QVariant::fromValue(found));
        } else if (message.path() != kObject) {
            reply = message.createErrorReply(QDBusError::UnknownObject, message.path());
        } else if (member == QStringLiteral("Unmount")) {
            record(member);
            reply = refuseUnmountWith.isEmpty()
                        ? answer(message, {"umount", m_drive.mountPoint()})
                        : message.createErrorReply(refuseUnmountWith, QStringLiteral("nein"));
        } else if (member == QStringLiteral("Format")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(1));
            const QString label = options.value("label").toString();
            record(member + ' ' + args.value(0).toString() + " label=" + label +
                   " take-ownership=" + options.value("take-ownership").toString());
            reply = answer(message, {"mkfs." + args.value(0).toString().toStdString(), "-q", "-F",
                                     "-L", label.toStdString(), m_drive.device()});
        } else if (member == QStringLiteral("Mount")) {
            record(member);
            reply = answer(message, {"mount", m_drive.device(), m_drive.mountPoint()});
            if (reply.type() == QDBusMessage::ReplyMessage) {
                reply.setArguments({QString::fromStdString(m_drive.mountPoint())});
            }
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, member);
        }
        connection.send(reply);
        return true;
    }

private:
    QDBusMessage answer(const QDBusMessage& message, const std::vector<std::string>& argv) {
        const fs::ToolResult tool = fs::runSystemTool(argv);
        if (tool.succeeded()) return message.createReply();
        return message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.Failed"),
                                        QString::fromStdString(tool.message()));
    }
    void record(const QString& call) {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }

    const test::LoopDrive& m_drive;
    mutable QMutex m_mutex;
    QStringList m_calls;
};

}  // namespace

class FormatDriveTest : public QObject {
    Q_OBJECT

private slots:
    void cancelledWarningEndsSilently() {
        AnsweringDialogs dialogs;
        dialogs.okToWarning = false;
        settings::TBackupSettings settings;
        settings.Panel_Path = "/";
        app::formatDriveClick(nullptr, settings, programFolder(), dialogs);
        QCOMPARE(dialogs.shown, QStringList{QStringLiteral("Warnung: ") + kWarning});
    }

    void relativeTargetHasNoDrive() {
        AnsweringDialogs dialogs;
        settings::TBackupSettings settings;
        settings.Panel_Path = settings::defaultTargetPath();
        app::formatDriveClick(nullptr, settings, programFolder(), dialogs);
        QCOMPARE(dialogs.shown, (QStringList{QStringLiteral("Warnung: ") + kWarning,
                                             QStringLiteral("Meldung: ") + kNoDrive}));
        QCOMPARE(dialogs.lastDetails, QString());
    }

    // On the test's own loop drive: refused or cancelled, the drive stays as it was.
    void loopDriveUntouched_data() {
        QTest::addColumn<int>("list");  // 0 Single, 1 Multi
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("details");
        QTest::newRow("ticked single source on the drive")
            << 0 << true << QString() << QStringLiteral("liegt der Quellordner ");
        QTest::newRow("ticked multi source on the drive")
            << 1 << true << QString() << QStringLiteral("liegt der Quellordner ");
        QTest::newRow("unticked source, confirmation cancelled")
            << 0 << false << QStringLiteral("Bestätigung: ")
            << QStringLiteral("Das Formatieren wurde abgebrochen.");
    }
    void loopDriveUntouched() {
        QFETCH(int, list);
        QFETCH(bool, ticked);
        QFETCH(QString, confirmation);
        QFETCH(QString, details);
        if (!test::runsAsRoot()) QSKIP("loop devices need root; skipped");
        test::TempDir dir;
        test::LoopDrive drive(dir.path(), "ALT");
        QCOMPARE(q(drive.error()), QString());
        dir.writeFile("mnt/Quellen/brief.txt", "Inhalt");
        dir.makeDir("mnt/Sicherung");
        const std::string uuid = test::fileSystemUuid(drive.device());

        settings::TBackupSettings settings;
        settings.Panel_Path = drive.mountPoint() + "/Sicherung/";
        (list == 0 ? settings.CheckListBox_SourceDirs_Single
                   : settings.CheckListBox_SourceDirs_Multi)
            .push_back({drive.mountPoint() + "/Quellen/", ticked});
        AnsweringDialogs dialogs;
        app::formatDriveClick(nullptr, settings, programFolder(), dialogs);

        QStringList expected{QStringLiteral("Warnung: ") + kWarning};
        if (!confirmation.isEmpty()) expected << confirmation + q(drive.device());
        expected << QStringLiteral("Meldung: ") + kFailed;
        QCOMPARE(dialogs.shown, expected);
        QVERIFY2(dialogs.lastDetails.contains(details), qPrintable(dialogs.lastDetails));
        QCOMPARE(q(test::deviceMountedAt(drive.mountPoint())), q(drive.device()));
        QCOMPARE(q(test::fileSystemUuid(drive.device())), q(uuid));
        QCOMPARE(q(test::readFile(dir / "mnt/Quellen/brief.txt")), QStringLiteral("Inhalt"));
    }

    // The window's "Formatieren" counts a relative source folder from the
    // program folder it was built with, as its runs do.
    void windowCountsRelativeSourcesFromItsProgramFolder() {
        if (!test::runsAsRoot()) QSKIP("loop devices need root; skipped");
        test::TempDir dir;
        test::LoopDrive drive(dir.path(), "ALT");
        QCOMPARE(q(drive.error()), QString());
        dir.makeDir("mnt/Sicherung");
        const std::string uuid = test::fileSystemUuid(drive.device());
        test::TempDir program;
        const std::string relative =
            std::filesystem::relative(dir.makeDir("mnt/Quellen"), program.path()).string() + "/";
        QVERIFY(relative.starts_with("../"));
        program.writeFile("setup.qvs", "[Halvaro]\nPanel_Path=" + drive.mountPoint() +
                                           "/Sicherung/\n[CheckListBox_SourceDirs_Single]\n0=\"" +
                                           relative + "\"\nChecked_0=1\n");

        const std::unique_ptr<fs::FileSystem> fileSystem = fs::makePlatformFileSystem();
        const std::unique_ptr<fs::Collator> collator = fs::makePlatformCollator();
        const std::unique_ptr<run::Clock> clock = run::makeSystemClock();
        const std::unique_ptr<run::RandomSource> random = run::makeSystemRandomSource();
        test::ScriptedDialogs otherDialogs;
        AnsweringDialogs dialogs;
        app::TForm1 window(app::FormServices{*fileSystem,
                                             *collator,
                                             *clock,
                                             *random,
                                             otherDialogs,
                                             dialogs,
                                             {program / "setup.qvs", program.path() + "/"}});
        QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("Panel_FormatDrive")),
                          Qt::LeftButton);

        QCOMPARE(dialogs.shown, (QStringList{QStringLiteral("Warnung: ") + kWarning,
                                             QStringLiteral("Meldung: ") + kFailed}));
        QCOMPARE(dialogs.lastDetails, QStringLiteral("Auf dem Laufwerk ") + q(drive.device()) +
                                          QStringLiteral(" liegt der Quellordner ") + q(relative) +
                                          QStringLiteral("."));
        QCOMPARE(q(test::fileSystemUuid(drive.device())), q(uuid));
    }

    void formatsTheOwnLoopDriveAfterConfirmation() {
        if (!test::runsAsRoot()) QSKIP("formatting a loop device needs root; skipped");
        test::TempDir dir;
        test::LoopDrive drive(dir.path(), "ALT");
        QCOMPARE(q(drive.error()), QString());
        dir.writeFile("mnt/Sicherung/2024_01_01/alt.txt", "alte Sicherung");
        const std::string oldUuid = test::fileSystemUuid(drive.device());

        settings::TBackupSettings settings;
        settings.Panel_Path = drive.mountPoint() + "/Sicherung/";
        settings.CheckListBox_SourceDirs_Single.push_back({dir / "anderswo", true});
        const settings::TBackupSettings before = settings;
        AnsweringDialogs dialogs;
        bool ownDevice = false;
        dialogs.answer = [&](const fs::DriveInfo& shown) -> std::optional<run::FormatRequest> {
            // Nothing else is ever formatted: the drive asked about must be ours.
            ownDevice = drive.isOwnDevice(shown.device) && shown.label == "ALT" &&
                        shown.mountPoint == drive.mountPoint();
            if (!ownDevice) return std::nullopt;
            return run::FormatRequest{fs::FileSystemKind::Ext4, "NEU"};
        };
        app::formatDriveClick(nullptr, settings, programFolder(), dialogs);

        QVERIFY(ownDevice);
        QCOMPARE(dialogs.shown, (QStringList{QStringLiteral("Warnung: ") + kWarning,
                                             QStringLiteral("Bestätigung: ") + q(drive.device())}));
        const std::string newUuid = test::fileSystemUuid(drive.device());
        QVERIFY(!newUuid.empty());
        QVERIFY(newUuid != oldUuid);
        QCOMPARE(q(test::deviceMountedAt(drive.mountPoint())), q(drive.device()));
        QCOMPARE(test::folderNames(drive.mountPoint()), std::vector<std::string>{"lost+found"});
        QCOMPARE(q(fs::findDrive(drive.mountPoint())->label), QStringLiteral("NEU"));
        QVERIFY(settings == before);
    }

    // Through UDisks: a private bus with a stand-in service that formats the
    // test's own loop drive.
    void udisks_data() {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("ownDevice");
        QTest::addColumn<int>("result");
        QTest::newRow("formats") << QString() << true << static_cast<int>(fs::FileSystemKind::Ext4);
        QTest::newRow("password prompt dismissed")
            << QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedDismissed") << true
            << fs::kFormatCancelled;
        QTest::newRow("not allowed")
            << QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain") << true
            << fs::kFormatImpossible;
        QTest::newRow("device unknown to the service") << QString() << false << fs::kFormatError;
    }
    void udisks() {
        QFETCH(QString, refusal);
        QFETCH(bool, ownDevice);
        QFETCH(int, result);
        if (!test::runsAsRoot()) QSKIP("formatting a loop device needs root; skipped");
        test::TempDir dir;
        test::LoopDrive drive(dir.path(), "ALT");
        QCOMPARE(q(drive.error()), QString());
        dir.writeFile("mnt/alt.txt", "alte Daten");
        const std::string oldUuid = test::fileSystemUuid(drive.device());
        std::optional<fs::DriveInfo> target = fs::findDrive(drive.mountPoint());
        QVERIFY(target && drive.isOwnDevice(target->device));
        if (!ownDevice) target->device = "/dev/nicht-da";

        PrivateBus bus;
        if (bus.address().isEmpty()) QSKIP("no dbus-daemon here");
        const QDBusConnection service = bus.connect(QStringLiteral("udisks-service"));
        const QDBusConnection client = bus.connect(QStringLiteral("udisks-client"));
        QVERIFY(client.isConnected());
        app::UDisksFormatter udisks(client, nullptr);
        QVERIFY(!udisks.available());
        FakeUDisks fake(drive);
        fake.refuseUnmountWith = refusal;
        QVERIFY(QDBusConnection(service).registerVirtualObject(
            QStringLiteral("/org/freedesktop/UDisks2"), &fake, QDBusConnection::SubPath));
        QVERIFY(
            QDBusConnection(service).registerService(QStringLiteral("org.freedesktop.UDisks2")));
        QThread serviceThread;
        fake.moveToThread(&serviceThread);
        serviceThread.start();
        QVERIFY(udisks.available());

        const fs::FormatOutcome outcome = udisks.format(*target, fs::FileSystemKind::Ext4, "NEU");
        QDBusConnection(service).unregisterObject(QStringLiteral("/org/freedesktop/UDisks2"),
                                                  QDBusConnection::UnregisterTree);
        serviceThread.quit();
        serviceThread.wait();

        QCOMPARE(outcome.result, result);
        QCOMPARE(q(test::deviceMountedAt(drive.mountPoint())), q(drive.device()));
        if (result >= 0) {
            QCOMPARE(fake.calls(),
                     (QStringList{"ResolveDevice " + q(drive.device()), "Unmount",
                                  "Format ext4 label=NEU take-ownership=true", "Mount"}));
            QVERIFY(test::fileSystemUuid(drive.device()) != oldUuid);
            QCOMPARE(test::folderNames(drive.mountPoint()), std::vector<std::string>{"lost+found"});
        } else {
            QVERIFY(!outcome.reason.empty());
            QVERIFY(!fake.calls().join(' ').contains(QStringLiteral("Format")));
            QCOMPARE(test::fileSystemUuid(drive.device()), oldUuid);
            QCOMPARE(q(test::readFile(dir / "mnt/alt.txt")), QStringLiteral("alte Daten"));
        }
    }

    void confirmationDialogNamesTheDriveAndWaitsForItsName() {
        fs::DriveInfo drive;
        drive.device = "/dev/sdz1";
        drive.label = "ALT";
        drive.fileSystem = "vfat";
        drive.mountPoint = "/media/anna/ALT";
        drive.sizeBytes = 64ull << 20;
        app::FormatConfirmDialog dialog(drive);
        const QStringList texts = [&] {
            QStringList all;
            for (const QLabel* label : dialog.findChildren<QLabel*>()) all << label->text();
            return all;
        }();
        for (const QString& fact :
             {QStringLiteral("/dev/sdz1"), QStringLiteral("ALT"), QStringLiteral("64,0 MiB"),
              QStringLiteral("vfat"), QStringLiteral("/media/anna/ALT")}) {
            QVERIFY2(texts.contains(fact), qPrintable(fact + " in " + texts.join('|')));
        }
        auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("comboBox_FileSystem"));
        auto* label = dialog.findChild<QLineEdit*>(QStringLiteral("edit_NewLabel"));
        auto* confirm = dialog.findChild<QLineEdit*>(QStringLiteral("edit_Confirmation"));
        auto* format = dialog.findChild<QPushButton*>(QStringLiteral("button_Format"));
        QVERIFY(kind && label && confirm && format);
        QCOMPARE(kind->currentText(), QStringLiteral("FAT32"));
        QCOMPARE(label->text(), QStringLiteral("ALT"));
        QVERIFY(!format->isEnabled());
        QVERIFY(!format->isDefault());

        QTest::keyClicks(confirm, QStringLiteral("ALT"));
        QVERIFY(format->isEnabled());
        label->setText(QStringLiteral("ZWÖLF ZEICHEN"));
        QVERIFY(!format->isEnabled());
        QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("label_LabelProblem"))->text().isEmpty());
        kind->setCurrentText(QStringLiteral("ext4"));
        QVERIFY(format->isEnabled());
        QCOMPARE(dialog.request().kind, fs::FileSystemKind::Ext4);
        QCOMPARE(q(dialog.request().label), QStringLiteral("ZWÖLF ZEICHEN"));

        drive.fileSystem = "xfs";
        QCOMPARE(app::FormatConfirmDialog(drive)
                     .findChild<QComboBox*>(QStringLiteral("comboBox_FileSystem"))
                     ->currentText(),
                 QStringLiteral("ext4"));
    }

    void confirmationAcceptsOnlyTheDrivesLabelOrDeviceName_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("names");
        QTest::newRow("label") << "ALT"
                               << "ALT" << true;
        QTest::newRow("label in other case") << "ALT"
                                             << "alt" << false;
        QTest::newRow("device path") << "ALT"
                                     << "/dev/sdz1" << true;
        QTest::newRow("device name") << "ALT"
                                     << "sdz1" << true;
        QTest::newRow("part of the name") << "ALT"
                                          << "sdz" << false;
        QTest::newRow("nothing typed, no label") << ""
                                                 << "" << false;
        QTest::newRow("device name, no label") << ""
                                               << "sdz1" << true;
    }
    void confirmationAcceptsOnlyTheDrivesLabelOrDeviceName() {
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(bool, names);
        fs::DriveInfo drive;
        drive.device = "/dev/sdz1";
        drive.label = label.toStdString();
        QCOMPARE(app::FormatConfirmDialog::namesDrive(drive, typed), names);
    }

    void qtDialogsReturnTheChoiceOrNothingOnCancel() {
        fs::DriveInfo drive;
        drive.device = "/dev/sdz1";
        drive.fileSystem = "exfat";
        app::QtFormatDialogs dialogs;
        for (const bool accept : {true, false}) {
            QTimer::singleShot(0, [accept] {
                auto* dialog =
                    qobject_cast<app::FormatConfirmDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                dialog->findChild<QLineEdit*>(QStringLiteral("edit_NewLabel"))
                    ->setText(QStringLiteral("Sicherung"));
                dialog->findChild<QLineEdit*>(QStringLiteral("edit_Confirmation"))
                    ->setText(QStringLiteral("sdz1"));
                dialog
                    ->findChild<QPushButton*>(accept ? QStringLiteral("button_Format")
                                                     : QStringLiteral("button_Cancel"))
                    ->click();
            });
            const std::optional<run::FormatRequest> request = dialogs.confirmFormat(nullptr, drive);
            QCOMPARE(request.has_value(), accept);
            if (accept) {
                QCOMPARE(request->kind, fs::FileSystemKind::ExFat);
                QCOMPARE(q(request->label), QStringLiteral("Sicherung"));
            }
        }
    }
};

QTEST_MAIN(FormatDriveTest)
#include "format_drive_test.moc"
