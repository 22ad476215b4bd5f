// Formatting through the real UDisks2 service: a system bus, polkitd, udevd
// and udisksd of the test's own, a loop drive, the window's format click.

#include "support/udisks_service.h"

#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include "app/wait_box.h"
#include "fs/drive.h"
#include "fs/posix_drive_process.h"
#include "support/loop_drive.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

using namespace halvaro;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Counts the window's paints and whether a wait box stood while it was
// asked to repaint every few milliseconds.
class RepaintWatch : public QObject {
public:
    explicit RepaintWatch(QWidget* window) : m_window(window) {
        window->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_window->update();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                m_sawWaitBox |= top->isVisible() && dynamic_cast<app::WaitBox*>(top) != nullptr;
            }
        });
        m_timer.start(5);
    }
    int paintsWhileWaiting() const { return m_paintsWhileWaiting; }
    bool sawWaitBox() const { return m_sawWaitBox; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_sawWaitBox) ++m_paintsWhileWaiting;
        return false;
    }

private:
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
    // without one, by its new UUID: the target follows, the next run lands there.
    void targetFollowsTheFormattedDrive_data() {
        QTest::addColumn<QString>("label");
        QTest::newRow("new label") << QStringLiteral("NEU");
        QTest::newRow("same label") << QStringLiteral("ALT");
        QTest::newRow("no label") << QString();
    }
    void targetFollowsTheFormattedDrive() {
        QFETCH(QString, label);
        test::TempDir dir;
        test::LoopDrive drive(dir.path(), "ALT");
        QCOMPARE(q(drive.error()), QString());
        QVERIFY(m_service->knowsDevice(drive.device()));
        dir.writeFile("mnt/Sicherung/alt.txt", "alte Daten");
        dir.writeFile("quelle/brief.txt", "Lieber Hans");
        const std::string oldUuid = test::fileSystemUuid(drive.device());

        test::WindowFixture window;
        window.form->show();
        window.prepareJob(q(dir / "quelle"), q(dir / "mnt/Sicherung/"));
        window.formatDialogs.answer = [&](const fs::DriveInfo& found) {
            return drive.isOwnDevice(found.device)
                       ? std::optional(
                             run::FormatRequest{fs::FileSystemKind::Ext4, label.toStdString()})
                       : std::nullopt;
        };
        RepaintWatch watch(window.form.get());
        window.click(QStringLiteral("Panel_FormatDrive"));

        const std::string newUuid = test::fileSystemUuid(drive.device());
        QVERIFY(!newUuid.empty() && newUuid != oldUuid);
        const std::string place =
            "/media/root/" + (label.isEmpty() ? newUuid : label.toStdString());
        QCOMPARE(q(test::deviceMountedAt(place)), q(drive.device()));
        const std::string target = place + "/Sicherung/";
        QCOMPARE(q(window.form->job().Panel_Path), q(target));
        QCOMPARE(window.formatDialogs.messages,
                 QStringList{q("Das Laufwerk ist nach dem Formatieren unter " + place +
                               " eingehängt. Der Zielordner ist jetzt " + target + ".")});
        QVERIFY(watch.sawWaitBox());
        QVERIFY(watch.paintsWhileWaiting() > 0);

        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        // Mirrored below the target with its whole source path, as no root folder is set.
        QCOMPARE(q(test::readFile(target + dir.path() + "/quelle/brief.txt")),
                 QStringLiteral("Lieber Hans"));
        QVERIFY(!QFile::exists(q(dir / "mnt/Sicherung")));  // nothing beside the drive
        fs::runSystemTool({"udisksctl", "unmount", "--block-device", drive.device()});
    }

    // Without logind or a polkit rule a plain user may not format: the
    // service's refusal reaches the user, the drive stays as it was.
    void aPlainUserIsRefused() {
        test::TempDir dir;
        test::LoopDrive drive(dir.path(), "ALT");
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
