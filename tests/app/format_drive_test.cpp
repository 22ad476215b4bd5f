// What the window adds to the format step: its answers to the step's
// questions (message boxes and the confirmation dialog), formatting through
// UDisks2, and its click, which hands the engine the window's job, program
// folder and back ends.

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "app/format_confirm_dialog.h"
#include "app/main_window.h"
#include "app/program_title.h"
#include "app/qt_format_host.h"
#include "app/udisks_formatter.h"
#include "fs/drive_formatter.h"
#include "fs/posix_drive_process.h"
#include "support/drive_image.h"
#include "support/scripted_format_host.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"
#include "window_fixture.h"

using namespace halvaro;

namespace {

const std::string kWarning =
    "Warnung: Prüfen Sie unbedingt im folgenden Dialog das zu formatierende Laufwerk !";
const std::string kFailed = "Meldung: Das Formatieren war nicht erfolgreich.";

using Shown = std::vector<std::string>;

// Comparing as QString lets a failed QCOMPARE print both texts.
QString q(const std::string& text) { return QString::fromStdString(text); }

QStringList q(const Shown& lines) {
    QStringList list;
    for (const std::string& line : lines) list << q(line);
    return list;
}

// A bus of the test's own: a dbus-daemon it starts and stops.
class PrivateBus {
public:
    // With --nofork the started process is the daemon itself, so kill() later reaches it. Its
    // first output line is the address; if the daemon is missing or prints nothing, the address
    // stays empty, which udisks() takes as a reason to skip.
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead()) {
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        // Qt keeps connections by name for the whole process. udisks() runs once per data row with
        // a new daemon, so a name left in place would hand the next row the connection to the
        // daemon that is gone. The names must match those given to connect().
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

    // Keeps only a reference, so the drive must outlive this object.
    explicit FakeUDisks(const test::DriveImage& drive) : m_drive(drive) {}

    // Read without the lock in the service's thread, so it has to be set before that thread
    // starts.
    QString refuseUnmountWith;  // an error name to answer Unmount with

    // The calls are recorded in the service's thread and read in the test's, hence the lock and
    // the copy.
    QStringList calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    QString introspect(const QString&) const override { return {}; }

    // Chooses the answer by method name. ResolveDevice comes before the path check because it is
    // accepted on any path; the calls after it must be addressed to kObject. Each known call is
    // recorded before its work starts, so a refused or failed one shows up in calls() as well.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        QDBusMessage reply;
        if (member == QStringLiteral("ResolveDevice")) {
            // A map inside a message arrives as an undecoded QDBusArgument, which qdbus_cast
            // unpacks.
            const QString path = qdbus_cast<QVariantMap>(args.value(0)).value("path").toString();
            record(member + ' ' + path);
            QList<QDBusObjectPath> found;
            // An unknown device gets a normal reply with an empty list, not an error; the client
            // has to notice the missing object itself.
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
            // Kind, label and ownership go into one string, for example "Format ext4 label=NEU
            // take-ownership=true", so that one comparison in udisks() covers the options too.
            record(member + ' ' + args.value(0).toString() + " label=" + label +
                   " take-ownership=" + options.value("take-ownership").toString());
            // The options are those of the ext tools: -q for quiet, -F to go ahead without asking,
            // -L for the label. Other mkfs programs give these letters other meanings, so the rows
            // keep to ext4.
            reply = answer(message, {"mkfs." + args.value(0).toString().toStdString(), "-q", "-F",
                                     "-L", label.toStdString(), m_drive.device()});
        } else if (member == QStringLiteral("Mount")) {
            record(member);
            reply = answer(message, {"mount", m_drive.device(), m_drive.mountPoint()});
            // Only a successful reply gets the mount point as its result; an error reply keeps its
            // message.
            if (reply.type() == QDBusMessage::ReplyMessage) {
                reply.setArguments({QString::fromStdString(m_drive.mountPoint())});
            }
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, member);
        }
        // The reply is sent by hand, and true tells QtDBus that the message is dealt with. On
        // false it would answer with an error of its own.
        connection.send(reply);
        return true;
    }

private:
    // Runs the tool to its end in the service's thread and turns the result into a reply: empty on
    // success, otherwise UDisks2's general error name with the tool's message.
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

    const test::DriveImage& m_drive;
    mutable QMutex m_mutex;
    QStringList m_calls;
};

}  // namespace

// The tests that format or inspect a real drive make a loop device, which needs root, and skip
// otherwise. The dialog tests work on made-up DriveInfo values and touch no device.
class FormatDriveTest : public QObject {
    Q_OBJECT

private slots:
    // The window's "Formatieren" counts a relative source folder from the
    // program folder it was built with, as its runs do.
    void windowCountsRelativeSourcesFromItsProgramFolder() {
        if (!test::runsAsRoot()) QSKIP("loop devices need root; skipped");
        test::TempDir dir;
        test::DriveImage drive(dir.path(), fs::FileSystemKind::Ext4, "ALT");
        QCOMPARE(q(drive.error()), QString());
        dir.makeDir("mnt/Sicherung");
        // Making a file system gives it a new UUID, so comparing the UUID before and after shows
        // whether the drive was formatted.
        const std::string uuid = test::fileSystemUuid(drive.device());
        test::TempDir program;
        // Yields a path such as "../name/mnt/Quellen/", which leads to the drive only when counted
        // from the program folder. Counted from another folder it would normally miss the drive,
        // and the refusal expected below would not come.
        const std::string relative =
            std::filesystem::relative(dir.makeDir("mnt/Quellen"), program.path()).string() + "/";
        QVERIFY(relative.starts_with("../"));
        // Nothing between building the window and the click loads a job, so the file has to be
        // there before the window is built. Checked_0=1 ticks the source folder.
        program.writeFile("setup.qvs", "[Halvaro]\nPanel_Path=" + drive.mountPoint() +
                                           "/Sicherung/\n[CheckListBox_SourceDirs_Single]\n0=\"" +
                                           relative + "\"\nChecked_0=1\n");

        // The window is given references to these services, so they are declared before it and
        // destroyed after it.
        const std::unique_ptr<fs::FileSystem> fileSystem = fs::makePlatformFileSystem();
        const std::unique_ptr<fs::Collator> collator = fs::makePlatformCollator();
        const std::unique_ptr<run::Clock> clock = run::makeSystemClock();
        const std::unique_ptr<run::RandomSource> random = run::makeSystemRandomSource();
        test::ScriptedDialogs dialogs;
        test::ScriptedFormatHost formatHost;
        app::TForm1 window(app::FormServices{*fileSystem,
                                             *collator,
                                             *clock,
                                             *random,
                                             dialogs,
                                             formatHost,
                                             {program / "setup.qvs", program.path() + "/"}});
        QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("Panel_FormatDrive")),
                          Qt::LeftButton);

        // No confirmation stands between the warning and the failure: the source folder on the
        // target drive stops the step before the drive is asked about. The details name the folder
        // as the job writes it, not as an absolute path.
        QCOMPARE(q(formatHost.shown), q({kWarning, kFailed}));
        QCOMPARE(q(formatHost.lastDetails), q("Auf dem Laufwerk " + drive.device() +
                                              " liegt der Quellordner " + relative + "."));
        QCOMPARE(q(test::fileSystemUuid(drive.device())), q(uuid));
    }

    // Where no UDisks2 service runs, the window's "Formatieren" formats with
    // the system's tools; the drive comes back at its place, so the job stays
    // as it was and nothing more is asked.
    void windowFormatsWithTheSystemToolsWhereNoUDisksRuns() {
        if (!test::runsAsRoot()) QSKIP("formatting a loop device needs root; skipped");
        // With a real service on the system bus, the click would not test the way through the
        // system's tools.
        if (app::UDisksFormatter(QDBusConnection::systemBus(), nullptr).available()) {
            QSKIP("a UDisks2 service runs on the system bus; skipped");
        }
        test::TempDir dir;
        test::DriveImage drive(dir.path(), fs::FileSystemKind::Ext4, "ALT");
        QCOMPARE(q(drive.error()), QString());
        dir.writeFile("mnt/Sicherung/alt.txt", "alte Sicherung");
        dir.makeDir("quelle");
        const std::string oldUuid = test::fileSystemUuid(drive.device());

        test::WindowFixture window;
        window.prepareJob(q(dir / "quelle"), q(dir / "mnt/Sicherung/"));
        // A copy taken before the click, against which the job is compared afterwards.
        const settings::TBackupSettings before = window.form->job();
        // Stands in for the user's confirmation: a request lets the format go on, an empty
        // optional declines it.
        window.formatHost.answer = [&](const fs::DriveInfo& asked) {
            // Nothing else is ever formatted: the drive asked about must be ours.
            return drive.isOwnDevice(asked.device)
                       ? std::optional(run::FormatRequest{fs::FileSystemKind::Ext4, "NEU"})
                       : std::nullopt;
        };
        window.click(QStringLiteral("Panel_FormatDrive"));

        // Success adds no third message, so the list ends with the confirmation.
        QCOMPARE(q(window.formatHost.shown), q({kWarning, "Bestätigung: " + drive.device()}));
        QVERIFY(test::fileSystemUuid(drive.device()) != oldUuid);
        QCOMPARE(q(test::deviceMountedAt(drive.mountPoint())), q(drive.device()));
        QVERIFY(window.form->job() == before);
        QVERIFY(window.dialogs.questions.isEmpty());
    }

    // Through UDisks: a private bus with a stand-in service that formats the
    // test's own loop drive.
    void udisks_data() {
        // `result` holds either the number of a FileSystemKind or one of the kFormat codes;
        // udisks() takes 0 and above as success and checks the drive accordingly.
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("ownDevice");
        QTest::addColumn<int>("result");
        QTest::newRow("formats") << QString() << true << static_cast<int>(fs::FileSystemKind::Ext4);
        // This row and the next refuse at the same call and differ only in the error name, so they
        // check that a dismissed prompt counts as cancelled and a missing permission as
        // impossible.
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
        test::DriveImage drive(dir.path(), fs::FileSystemKind::Ext4, "ALT");
        QCOMPARE(q(drive.error()), QString());
        dir.writeFile("mnt/alt.txt", "alte Daten");
        const std::string oldUuid = test::fileSystemUuid(drive.device());
        std::optional<fs::DriveInfo> target = fs::findDrive(drive.mountPoint());
        // Checked before anything can be formatted: a wrong answer from findDrive() must not lead
        // to a drive of the machine itself.
        QVERIFY(target && drive.isOwnDevice(target->device));
        // Only the request is changed. The loop drive stays mounted, so the checks at the end can
        // show that it was left alone.
        if (!ownDevice) target->device = "/dev/nicht-da";

        // Declared before the connections and the formatter, so the daemon is stopped only after
        // they are gone.
        PrivateBus bus;
        if (bus.address().isEmpty()) QSKIP("no dbus-daemon here");
        // Service and client each get a connection of their own, so the calls travel through the
        // daemon as they would between two processes.
        const QDBusConnection service = bus.connect(QStringLiteral("udisks-service"));
        const QDBusConnection client = bus.connect(QStringLiteral("udisks-client"));
        QVERIFY(client.isConnected());
        app::UDisksFormatter udisks(client, nullptr);
        // The same formatter is asked before and after the service name appears, so its answer has
        // to follow the bus rather than be settled in its constructor.
        QVERIFY(!udisks.available());
        FakeUDisks fake(drive);
        fake.refuseUnmountWith = refusal;
        // SubPath makes the fake answer for paths below this one too, such as kObject. The object
        // is registered before the name, so whoever sees the name also finds the object. The
        // copies made with QDBusConnection(service) share one connection and are there because
        // these methods are not const.
        QVERIFY(QDBusConnection(service).registerVirtualObject(
            QStringLiteral("/org/freedesktop/UDisks2"), &fake, QDBusConnection::SubPath));
        QVERIFY(
            QDBusConnection(service).registerService(QStringLiteral("org.freedesktop.UDisks2")));
        QThread serviceThread;
        // format() keeps the test's thread busy until it has an outcome, so the fake must answer
        // from another thread; in this one its reply would never be made. The move comes before
        // start(), while the fake still belongs to this thread.
        fake.moveToThread(&serviceThread);
        serviceThread.start();
        QVERIFY(udisks.available());

        const fs::FormatOutcome outcome = udisks.format(*target, fs::FileSystemKind::Ext4, "NEU");
        // The order matters: first no more messages may reach the fake, then its thread ends, and
        // wait() makes sure of that before the thread object and the fake are destroyed.
        QDBusConnection(service).unregisterObject(QStringLiteral("/org/freedesktop/UDisks2"),
                                                  QDBusConnection::UnregisterTree);
        serviceThread.quit();
        serviceThread.wait();

        QCOMPARE(outcome.result, result);
        // Holds for every row: after success because Mount put the drive back, after a failure
        // because it was never unmounted.
        QCOMPARE(q(test::deviceMountedAt(drive.mountPoint())), q(drive.device()));
        if (result >= 0) {
            // Compares the whole sequence: the drive must be unmounted before it is formatted and
            // mounted again afterwards, with no further call between.
            QCOMPARE(fake.calls(),
                     (QStringList{"ResolveDevice " + q(drive.device()), "Unmount",
                                  "Format ext4 label=NEU take-ownership=true", "Mount"}));
            QVERIFY(test::fileSystemUuid(drive.device()) != oldUuid);
            // A new ext4 file system holds only lost+found, so alt.txt is gone.
            QCOMPARE(test::namesIn(drive.mountPoint()), std::vector<std::string>{"lost+found"});
        } else {
            QVERIFY(!outcome.reason.empty());
            // The format must stop at the first failure: at the refused Unmount, or already at the
            // empty answer to ResolveDevice.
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
        // 64 shifted by 20 bits is 67108864 bytes, which the dialog must show as "64,0 MiB" with a
        // decimal comma.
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
            // contains() compares whole label texts, so each fact must stand in a label of its
            // own.
            QVERIFY2(texts.contains(fact), qPrintable(fact + " in " + texts.join('|')));
        }
        auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("comboBox_FileSystem"));
        auto* label = dialog.findChild<QLineEdit*>(QStringLiteral("edit_NewLabel"));
        auto* confirm = dialog.findChild<QLineEdit*>(QStringLiteral("edit_Confirmation"));
        auto* format = dialog.findChild<QPushButton*>(QStringLiteral("button_Format"));
        QVERIFY(kind && label && confirm && format);
        // The dialog starts from the drive as it is: vfat selects FAT32, and the old label is
        // offered as the new one.
        QCOMPARE(kind->currentText(), QStringLiteral("FAT32"));
        QCOMPARE(label->text(), QStringLiteral("ALT"));
        // The button stays off until the drive's name is typed, and it is not the default button,
        // so Enter does not press it.
        QVERIFY(!format->isEnabled());
        QVERIFY(!format->isDefault());

        QTest::keyClicks(confirm, QStringLiteral("ALT"));
        QVERIFY(format->isEnabled());
        // 13 characters are too long for a FAT label, which holds 11, but fit ext4, whose limit is
        // 16 bytes: the umlaut takes two bytes, which makes 14. Switching the kind must therefore
        // enable the button again without a change to the text.
        label->setText(QStringLiteral("ZWÖLF ZEICHEN"));
        QVERIFY(!format->isEnabled());
        QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("label_LabelProblem"))->text().isEmpty());
        kind->setCurrentText(QStringLiteral("ext4"));
        QVERIFY(format->isEnabled());
        QCOMPARE(dialog.request().kind, fs::FileSystemKind::Ext4);
        QCOMPARE(q(dialog.request().label), QStringLiteral("ZWÖLF ZEICHEN"));

        // A file system the dialog does not offer, here xfs, falls back to ext4.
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
        // Two empty texts are equal, so a plain comparison with the label would accept an empty
        // field for a drive without one. This row rules that out; the next shows that the device
        // name still works there.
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
        // Asked of the class itself, so the rule is tested without building a dialog.
        QCOMPARE(app::FormatConfirmDialog::namesDrive(drive, typed), names);
    }

    // The window's answers: the warning's OK and Cancel, the confirmation's
    // choice or its Cancel, a message with its reason, each in a modal box on
    // the owner window under the program's title.
    void qtHostAnswersInModalBoxesOnItsOwner() {
        QWidget owner;
        app::QtFormatHost host;
        host.setOwner(&owner);
        // What the box showed, read as it stands, then closed with `button`.
        struct Seen {
            QWidget* parent = nullptr;
            QString title;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QString text;
            QString details;
        };
        const auto answerBox = [](Seen& seen, QMessageBox::StandardButton button) {
            // The box blocks its caller, so the answer is queued beforehand; the timer fires once
            // the box runs its own event loop.
            QTimer::singleShot(0, [&seen, button] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                // Everything is copied before the click, which closes the box.
                seen = {box->parentWidget(), box->windowTitle(), box->icon(), box->text(),
                        box->informativeText()};
                box->button(button)->click();
            });
        };
        for (const bool ok : {true, false}) {
            Seen warning;
            answerBox(warning, ok ? QMessageBox::Ok : QMessageBox::Cancel);
            QCOMPARE(host.confirmWarning("Vorsicht, Laufwerk!"), ok);
            QCOMPARE(warning.parent, &owner);
            QCOMPARE(warning.title, app::programTitle());
            QCOMPARE(warning.icon, QMessageBox::Warning);
            QCOMPARE(warning.text, QStringLiteral("Vorsicht, Laufwerk!"));
        }

        Seen message;
        answerBox(message, QMessageBox::Ok);
        host.showMessage("Das Formatieren war nicht erfolgreich.", "Grund: Gerät belegt.");
        QCOMPARE(message.parent, &owner);
        QCOMPARE(message.title, app::programTitle());
        QCOMPARE(message.icon, QMessageBox::Information);
        QCOMPARE(message.text, QStringLiteral("Das Formatieren war nicht erfolgreich."));
        // The reason goes into the informative text, apart from the main message.
        QCOMPARE(message.details, QStringLiteral("Grund: Gerät belegt."));

        fs::DriveInfo drive;
        drive.device = "/dev/sdz1";
        drive.fileSystem = "exfat";
        // Both rounds fill in the same fields, so only the button pressed decides whether a
        // request comes back.
        for (const bool accept : {true, false}) {
            QWidget* parent = nullptr;
            QTimer::singleShot(0, [&parent, accept] {
                auto* dialog =
                    qobject_cast<app::FormatConfirmDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                parent = dialog->parentWidget();
                dialog->findChild<QLineEdit*>(QStringLiteral("edit_NewLabel"))
                    ->setText(QStringLiteral("Sicherung"));
                // The drive has no label here, so its device name confirms it and enables the
                // button.
                dialog->findChild<QLineEdit*>(QStringLiteral("edit_Confirmation"))
                    ->setText(QStringLiteral("sdz1"));
                dialog
                    ->findChild<QPushButton*>(accept ? QStringLiteral("button_Format")
                                                     : QStringLiteral("button_Cancel"))
                    ->click();
            });
            const std::optional<run::FormatRequest> request = host.confirmFormat(drive);
            QCOMPARE(parent, &owner);
            QCOMPARE(request.has_value(), accept);
            if (accept) {
                // The kind was not touched in the dialog, so ExFat comes from the drive's "exfat".
                QCOMPARE(request->kind, fs::FileSystemKind::ExFat);
                QCOMPARE(q(request->label), QStringLiteral("Sicherung"));
            }
        }
    }
};

// QTEST_MAIN creates a QApplication, which the windows and dialogs here need, so a Qt platform
// must be available.
QTEST_MAIN(FormatDriveTest)
#include "format_drive_test.moc"
