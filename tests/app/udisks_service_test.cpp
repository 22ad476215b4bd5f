// Formatting through the real UDisks2 service: a system bus, polkitd, udevd
// and udisksd of the test's own, a loop drive, the window's format click.

#include "support/udisks_service.h"

#include <functional>
#include <optional>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include "app/wait_box.h"
#include "fs/drive_formatter.h"
#include "fs/posix_drive_process.h"
#include "settings/settings_file.h"
#include "support/drive_image.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"
#include "window_fixture.h"

using namespace halvaro;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The messages among what the format step showed.
QStringList messagesOf(const test::ScriptedFormatHost& host) {
    const std::string kMessage = "Meldung: ";
    QStringList messages;
    for (const std::string& shown : host.shown) {
        if (shown.starts_with(kMessage)) messages << q(shown.substr(kMessage.size()));
    }
    return messages;
}

// The job as the window's settings file holds it, as halvaro-batch reads it.
settings::TBackupSettings savedJob(const test::WindowFixture& window) {
    settings::SettingsFile file(*window.fileSystem, *window.collator, window.jobPlace());
    settings::TBackupSettings job;
    settings::WindowPosition position;
    file.DoSetup(false, job, position, settings::WorkArea{0, 0, 1 << 20, 1 << 20});
    return job;
}

// Answers the confirmation of a format: ext4 named `label` on `drive`, Cancel for any other.
std::function<std::optional<run::FormatRequest>(const fs::DriveInfo&)> formatOnly(
    const test::DriveImage& drive, const std::string& label) {
    return [&drive, label](const fs::DriveInfo& found) {
        return drive.isOwnDevice(found.device)
                   ? std::optional(run::FormatRequest{fs::FileSystemKind::Ext4, label})
                   : std::nullopt;
    };
}

// Counts the paints of the window and its controls, and whether a wait box
// stood while the window was asked to repaint every few milliseconds.
class RepaintWatch : public QObject {
public:
    explicit RepaintWatch(QWidget* window) : m_window(window) {
        QApplication::instance()->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_window->update();
            m_sawWaitBox |= waitBoxShown();
        });
        m_timer.start(5);
    }
    int paintsWhileWaiting() const { return m_paintsWhileWaiting; }
    bool sawWaitBox() const { return m_sawWaitBox; }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        const auto* widget = qobject_cast<const QWidget*>(target);
        // Whether the wait box stands is asked at each paint: a paint between
        // its showing and the next round of the timer counts too.
        if (event->type() == QEvent::Paint && widget != nullptr &&
            (widget == m_window || m_window->isAncestorOf(widget)) && waitBoxShown()) {
            m_sawWaitBox = true;
            ++m_paintsWhileWaiting;
        }
        return false;
    }

private:
    static bool waitBoxShown() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && dynamic_cast<app::WaitBox*>(top) != nullptr) return true;
        }
        return false;
    }

    QWidget* m_window;
    QTimer m_timer;
    int m_paintsWhileWaiting = 0;
    bool m_sawWaitBox = false;
};

}  // namespace

class UDisksServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<test::UDisksService> m_service;

private slots:
    // One service for all cases: the program's system bus connection, once
    // made, stays with the first bus.
    void initTestCase() {
        QApplication::setStyle(QStringLiteral("Fusion"));
        if (!test::runsAsRoot()) QSKIP("skipped: the UDisks2 service needs root to start");
        m_dir = std::make_unique<test::TempDir>();
        ::chmod(m_dir->path().c_str(), 0755);  // the plain user's probe reaches the bus
        m_service = std::make_unique<test::UDisksService>(m_dir->path());
        if (!m_service->error().empty()) {
            QSKIP(qPrintable(QStringLiteral("skipped: ") + q(m_service->error())));
        }
    }
    void cleanupTestCase() {
        m_service.reset();
        m_dir.reset();
    }

    // UDisks mounts the drive again below /media/root, named by its label or,
    // without one, by its new UUID: the target follows at once, in the window
    // and in the saved job, whose other unsaved changes are saved only when
    // the user says so. A second format right after the first finds the drive
    // though the first erased the target folder, and a timed halvaro-batch
    // then lands on the drive.
    void targetFollowsTheFormattedDrive_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("otherChanges");  // 0 none, 1 kept unsaved ("Nein"), 2 saved ("Ja")
        QTest::newRow("new label, nothing else unsaved") << QStringLiteral("NEU") << 0;
        QTest::newRow("same label, other changes kept unsaved") << QStringLiteral("ALT") << 1;
        QTest::newRow("no label, other changes saved too") << QString() << 2;
    }
    void targetFollowsTheFormattedDrive() {
        QFETCH(QString, label);
        QFETCH(int, otherChanges);
        test::TempDir dir;
        test::DriveImage drive(dir.path(), fs::FileSystemKind::Ext4, "ALT");
        QCOMPARE(q(drive.error()), QString());
        QVERIFY(m_service->knowsDevice(drive.device()));
        dir.writeFile("mnt/Sicherung/alt.txt", "alte Daten");
        dir.writeFile("quelle/brief.txt", "Lieber Hans");
        const std::string oldUuid = test::fileSystemUuid(drive.device());

        test::WindowFixture window;
        window.form->show();
        window.prepareJob(q(dir / "quelle"), q(dir / "mnt/Sicherung/"));
        window.click(QStringLiteral("RahmenPanel12"));
        QCOMPARE(window.dialogs.messages,
                 QStringList{QStringLiteral("Speichern der Einstellungen war erfolgreich.")});
        auto* logNames = window.find<QCheckBox>(QStringLiteral("CheckBox_Log_FileNames"));
        const bool logged = logNames->isChecked();
        if (otherChanges != 0) {
            logNames->setChecked(!logged);
            window.dialogs.answers = {otherChanges == 2};
        }
        window.formatHost.answer = formatOnly(drive, label.toStdString());
        // Where UDisks mounts the drive after a format.
        const auto placeNow = [&] {
            return "/media/root/" +
                   (label.isEmpty() ? test::fileSystemUuid(drive.device()) : label.toStdString());
        };

        RepaintWatch watch(window.form.get());
        window.click(QStringLiteral("Panel_FormatDrive"));
        const std::string firstUuid = test::fileSystemUuid(drive.device());
        QVERIFY(!firstUuid.empty() && firstUuid != oldUuid);
        std::string place = placeNow();
        QCOMPARE(q(test::deviceMountedAt(place)), q(drive.device()));
        std::string target = place + "/Sicherung/";
        QCOMPARE(q(window.form->job().Panel_Path), q(target));
        QCOMPARE(messagesOf(window.formatHost),
                 QStringList{q("Das Laufwerk ist nach dem Formatieren unter " + place +
                               " eingehängt. Der Zielordner ist jetzt " + target + ".")});
        QVERIFY(watch.sawWaitBox());
        QVERIFY(watch.paintsWhileWaiting() > 0);
        QCOMPARE(window.dialogs.questions.size(), otherChanges == 0 ? 0 : 1);
        QCOMPARE(q(savedJob(window).Panel_Path), q(target));
        QCOMPARE(savedJob(window).CheckBox_Log_FileNames, otherChanges == 2 ? !logged : logged);

        window.formatHost.shown.clear();
        window.click(QStringLiteral("Panel_FormatDrive"));
        QVERIFY(test::fileSystemUuid(drive.device()) != firstUuid);
        QCOMPARE(messagesOf(window.formatHost).size(), label.isEmpty() ? 1 : 0);
        QCOMPARE(window.dialogs.questions.size(), otherChanges == 0 ? 0 : 1);
        place = placeNow();
        target = place + "/Sicherung/";
        QCOMPARE(q(window.form->job().Panel_Path), q(target));
        QCOMPARE(q(savedJob(window).Panel_Path), q(target));

        QProcess batch;
        batch.start(QStringLiteral(HALVARO_BINARY_DIR "/src/batch/halvaro-batch"),
                    {QStringLiteral("--settings"), q(window.programFolder() + "setup.qvs")});
        QVERIFY(batch.waitForFinished(60000));
        QVERIFY2(batch.exitCode() == 0, batch.readAllStandardError().constData());
        // Mirrored below the target with its whole source path, as no root folder is set.
        QCOMPARE(q(test::readFile(target + dir.path() + "/quelle/brief.txt")),
                 QStringLiteral("Lieber Hans"));
        QVERIFY(!QFile::exists(q(dir / "mnt/Sicherung")));  // nothing beside the drive
        fs::runSystemTool({"udisksctl", "unmount", "--block-device", drive.device()});
    }

    // A job file the program may not write keeps its old target; the window
    // says that the new one holds only in the window.
    void aJobFileThatCannotTakeTheNewTargetIsReported() {
        test::TempDir dir;
        test::DriveImage drive(dir.path(), fs::FileSystemKind::Ext4, "ALT");
        QCOMPARE(q(drive.error()), QString());
        QVERIFY(m_service->knowsDevice(drive.device()));
        dir.makeDir("mnt/Sicherung");
        dir.makeDir("quelle");
        test::WindowFixture window;
        window.prepareJob(q(dir / "quelle"), q(dir / "mnt/Sicherung/"));
        window.click(QStringLiteral("RahmenPanel12"));
        const std::string job = window.programFolder() + "setup.qvs";
        QVERIFY(fs::runSystemTool({"chattr", "+i", job}).succeeded());
        window.formatHost.answer = formatOnly(drive, "NEU");
        window.click(QStringLiteral("Panel_FormatDrive"));
        fs::runSystemTool({"chattr", "-i", job});

        QCOMPARE(q(window.form->job().Panel_Path), QStringLiteral("/media/root/NEU/Sicherung/"));
        QCOMPARE(window.dialogs.messages.last(),
                 q("Die Einstellungen konnten nicht gespeichert werden:\n" + job +
                   "\n\nDer neue Zielordner gilt nur in diesem Fenster, bis sie gespeichert "
                   "sind."));
        QCOMPARE(q(savedJob(window).Panel_Path), q(dir / "mnt/Sicherung/"));
        fs::runSystemTool({"udisksctl", "unmount", "--block-device", drive.device()});
    }

    // Without logind or a polkit rule a plain user may not format: the
    // service's refusal reaches the user, the drive stays as it was.
    void aPlainUserIsRefused() {
        test::TempDir dir;
        test::DriveImage drive(dir.path(), fs::FileSystemKind::Ext4, "ALT");
        QCOMPARE(q(drive.error()), QString());
        QVERIFY(m_service->knowsDevice(drive.device()));
        dir.writeFile("mnt/alt.txt", "alte Daten");
        const std::string oldUuid = test::fileSystemUuid(drive.device());

        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), QStringLiteral(HALVARO_UDISKS_PROBE),
                     q(drive.device()), q(drive.mountPoint()), QStringLiteral("NEU")});
        QVERIFY(probe.waitForFinished(60000));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(out.section(QLatin1Char('\n'), 0, 0), QString::number(fs::kFormatImpossible));
        QVERIFY2(out.contains(QStringLiteral("Das Laufwerk konnte nicht ausgehängt werden: das "
                                             "System erlaubt es diesem Benutzer nicht (Not "
                                             "authorized")),
                 qPrintable(out));
        QCOMPARE(q(test::fileSystemUuid(drive.device())), q(oldUuid));
        QCOMPARE(q(test::readFile(dir / "mnt/alt.txt")), QStringLiteral("alte Daten"));
    }
};

QTEST_MAIN(UDisksServiceTest)
#include "udisks_service_test.moc"
