// The window while the run's target stops answering in the middle of a copy
// (a network share that hangs): it goes on taking its events, shows PAUSE at
// once, and a STOPP clicked meanwhile ends the run, with its report, as soon
// as the target answers again.
#include <atomic>
#include <chrono>
#include <thread>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

#include "app/status_log_view.h"
#include "support/faulty_file_system.h"
#include "window_fixture.h"

using halvaro::test::WindowFixture;
using namespace std::chrono_literals;

class HangingTargetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

    void theWindowAnswersWhileTheTargetHangs() {
        WindowFixture window;
        halvaro::test::FaultyFileSystem hanging(*window.fileSystem);
        // On a local drive the run's calls are not handed off: this is a share.
        hanging.shownMountType = "fuse.sshfs";
        // The first file's publishing hangs until the test lets it go: only a
        // window that takes its clicks meanwhile ever does.
        std::atomic<bool> hangs = false;
        std::atomic<bool> letGo = false;
        std::atomic<int> publishes = 0;
        hanging.faults.beforePublish = [&](const std::string&) {
            if (++publishes != 1) return;
            hangs = true;
            QElapsedTimer waited;
            waited.start();
            while (!letGo && waited.elapsed() < 10'000) std::this_thread::sleep_for(1ms);
            hangs = false;
        };
        window.form.reset();
        window.form = std::make_unique<halvaro::app::TForm1>(
            halvaro::app::FormServices{hanging, *window.collator, *window.clock, *window.random,
                                       window.dialogs, window.formatHost, window.jobPlace()});
        const auto closing = qScopeGuard([&window] { window.form.reset(); });
        window.form->show();

        QTemporaryDir tree;
        const QString source = tree.path() + QStringLiteral("/quelle");
        const QString target = tree.path() + QStringLiteral("/ziel");
        QVERIFY(QDir().mkpath(source));
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            QFile file(source + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("Inhalt"), 6);
        }
        window.prepareJob(source, target);

        // While it hangs: PAUSE, which shows at once, PAUSE again, then STOPP.
        auto* pause = window.find<QLabel>(QStringLiteral("Panel_PauseBackup"));
        int roundsWhileHanging = 0;
        QStringList pauseShown;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!hangs || letGo) return;
            switch (++roundsWhileHanging) {
                case 1:
                case 2:
                    window.click(QStringLiteral("Panel_PauseBackup"));
                    pauseShown << pause->text();
                    break;
                case 3:
                    window.click(QStringLiteral("Panel_StoppBackup"));
                    letGo = true;
                    break;
                default:
                    break;
            }
        });
        watch.start(10);
        window.click(QStringLiteral("RahmenPanel_StartBackup"));  // returns when the run is over
        watch.stop();

        QCOMPARE(roundsWhileHanging, 3);
        QCOMPARE(pauseShown, QStringList({QStringLiteral("Fortsetzen"), QStringLiteral("PAUSE")}));
        auto* view = window.find<halvaro::app::StatusLogView>(QStringLiteral("RichEdit_Status"));
        view->selectAll();
        const QString report = view->selectedText();
        QVERIFY2(
            report.contains(QStringLiteral("bei Datei Nr. 2 durch einen Benutzer abgebrochen")),
            qPrintable(report));
        // The target mirrors the source's path below it.
        QStringList copied;
        for (QDirIterator files(target, QDir::Files, QDirIterator::Subdirectories);
             files.hasNext();) {
            copied << files.nextFileInfo().fileName();
        }
        QCOMPARE(copied, QStringList{QStringLiteral("a.txt")});
        QVERIFY(!window.form->backupRun().isRunning());
    }
};

QTEST_MAIN(HangingTargetTest)
#include "hanging_target_test.moc"
