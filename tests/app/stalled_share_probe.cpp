// The window backing up to a network share that stops answering in the middle
// of the run (stalled_share_test.sh mounts it and names the share's server
// processes): while the share stalls, the probe measures how long the window
// went without handling its events and how often it repainted, clicks STOPP,
// lets the share answer again and checks that the run then ends with its
// report. With --check, the same for "Sicherung prüfen" of a verified backup
// made there first. It prints its figures.
//
// Usage: stalled_share_probe [--check] TARGET_FOLDER STALL_SECONDS PID...
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <signal.h>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>

#include "app/status_log_view.h"
#include "run/clock.h"
#include "window_fixture.h"

namespace {

using namespace halvaro;

constexpr int kFiles = 3000;
constexpr int kFileBytes = 16 * 1024;

// The window on the platform's real objects and its real clock.
struct RealWindow {
    QTemporaryDir programDir;
    QTemporaryDir stateDir;
    QTemporaryDir runtimeDir;
    test::ScriptedDialogs dialogs;
    test::ScriptedFormatHost formatHost;
    std::unique_ptr<fs::FileSystem> fileSystem = fs::makePlatformFileSystem();
    std::unique_ptr<fs::Collator> collator = fs::makePlatformCollator();
    std::unique_ptr<run::Clock> clock = run::makeSystemClock();
    std::unique_ptr<run::RandomSource> random = run::makeSystemRandomSource();
    std::unique_ptr<app::TForm1> form;

    RealWindow() {
        qputenv("XDG_STATE_HOME", stateDir.path().toUtf8());
        qputenv(fs::kTestRuntimeFolderVariable, runtimeDir.path().toUtf8());
        const std::string folder = programDir.path().toStdString() + "/";
        form = std::make_unique<app::TForm1>(
            app::FormServices{*fileSystem, *collator, *clock, *random, dialogs, formatHost,
                              settings::JobPlace{folder + "setup.qvs", folder}});
    }
    QWidget* find(const char* name) const {
        auto* widget = form->findChild<QWidget*>(QString::fromLatin1(name));
        if (widget == nullptr) qFatal("no control %s", name);
        return widget;
    }
    void click(const char* name, Qt::MouseButton button = Qt::LeftButton) const {
        QTest::mouseClick(find(name), button);
    }
};

void signalAll(const std::vector<pid_t>& pids, int signal) {
    for (const pid_t pid : pids) kill(pid, signal);
}

int fail(const char* what) {
    std::printf("FAIL: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool checkMode = argc > 1 && std::string_view(argv[1]) == "--check";
    if (checkMode) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: stalled_share_probe [--check] TARGET STALL_SECONDS PID...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString target = QString::fromLocal8Bit(argv[1]);
    const qint64 stallMs = std::atoll(argv[2]) * 1000;
    std::vector<pid_t> server;
    for (int i = 3; i < argc; ++i) server.push_back(static_cast<pid_t>(std::atol(argv[i])));
    // Whatever happens, the share answers again when the probe ends.
    const auto resume = qScopeGuard([&] { signalAll(server, SIGCONT); });

    QTemporaryDir sourceDir;
    const QByteArray bytes(kFileBytes, 'x');
    for (int n = 0; n < kFiles; ++n) {
        QFile file(sourceDir.path() + QStringLiteral("/datei%1.txt").arg(n));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return fail("the source files could not be written");
        }
    }

    RealWindow window;
    window.form->show();
    window.dialogs.texts = {sourceDir.path(), QStringLiteral("*.txt"), target};
    window.click("RahmenPanel10", Qt::RightButton);
    window.click("RahmenPanel5");
    window.click("RahmenPanel8", Qt::RightButton);
    window.form->findChild<QCheckBox*>(QStringLiteral("CheckBox_TimeFolder"))->setChecked(false);
    auto* bar = window.form->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    if (checkMode) {
        // The backup to check, made while the share answers.
        window.form->findChild<QCheckBox*>(QStringLiteral("CheckBox_VerifyCopies"))
            ->setChecked(true);
        window.click("RahmenPanel_StartBackup");
        if (!QFileInfo::exists(target + QStringLiteral("/Halvaro-Pruefsummen.xxh128"))) {
            return fail("the verified run left no checksum list on the share");
        }
        window.click("RahmenPanel13");
        window.click("RahmenPanel16");
    }

    // Every 10 ms, while the run goes on: the longest gap between two rounds
    // of events, and the window's paints (asked for each round).
    QElapsedTimer clock;
    clock.start();
    qint64 stalledAt = -1;
    // Set by the thread that lets the share answer again: the window's own
    // thread may hang in a call to the share all that time.
    std::atomic<qint64> resumedAt = -1;
    std::thread resumer;
    qint64 lastRound = -1;
    qint64 longestGap = 0;
    int rounds = 0;
    int paints = 0;
    bool stoppClicked = false;
    qint64 stoppAt = -1;
    // The window's own area is covered by its panels: a paint of any of its
    // widgets counts.
    struct PaintCounter : QObject {
        int* count;
        bool* counting;
        QWidget* form;
        bool eventFilter(QObject* target, QEvent* event) override {
            if (event->type() == QEvent::Paint && *counting && target->isWidgetType() &&
                static_cast<QWidget*>(target)->window() == form) {
                ++*count;
            }
            return false;
        }
    };
    bool counting = false;
    PaintCounter counter;
    counter.count = &paints;
    counter.counting = &counting;
    counter.form = window.form.get();
    application.installEventFilter(&counter);

    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (stalledAt < 0 && bar->isVisible() && bar->value() >= 200) {
            signalAll(server, SIGSTOP);
            stalledAt = now;
            resumer = std::thread([&, at = now] {
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(at + stallMs - clock.elapsed()));
                signalAll(server, SIGCONT);
                resumedAt = clock.elapsed();
            });
            lastRound = now;
            counting = true;
            std::printf("stalled at %lld ms, at file %d of %d\n", static_cast<long long>(now),
                        bar->value(), kFiles);
            std::fflush(stdout);
            return;
        }
        if (stalledAt < 0) return;
        const qint64 resumed = resumedAt;
        if (lastRound >= 0) {
            longestGap =
                std::max(longestGap, (resumed >= 0 ? std::min(now, resumed) : now) - lastRound);
            if (resumed >= 0) {
                // The share answers again: the stall's figures are complete.
                lastRound = -1;
                counting = false;
            } else {
                lastRound = now;
                ++rounds;
                window.form->update();
            }
        }
        // A third into the stall, or as soon as the window takes events again.
        if (!stoppClicked && now - stalledAt >= stallMs / 3) {
            stoppClicked = true;
            stoppAt = now;
            window.click("Panel_StoppBackup");
        }
    });
    watch.start();
    // Returns when the run (or the check) is over.
    window.click(checkMode ? "Panel_CheckBackup" : "RahmenPanel_StartBackup");
    const qint64 endedAt = clock.elapsed();
    watch.stop();
    if (resumer.joinable()) resumer.join();

    if (stalledAt < 0) return fail("the run ended before the share was stalled");
    const qint64 stalledFor = resumedAt - stalledAt;
    std::printf(
        "stall of %lld ms: the window went at most %lld ms without handling its events "
        "(%d rounds of 10 ms ran, %d paints)\n",
        static_cast<long long>(stalledFor), static_cast<long long>(longestGap), rounds, paints);
    std::printf("the run ended %lld ms after the share answered again\n",
                static_cast<long long>(endedAt - resumedAt));
    if (stoppClicked) {
        std::printf("STOPP, due %lld ms into the stall, was clicked %lld ms into it\n",
                    static_cast<long long>(stallMs / 3),
                    static_cast<long long>(stoppAt - stalledAt));
    }
    auto* view = window.form->findChild<app::StatusLogView*>(QStringLiteral("RichEdit_Status"));
    view->selectAll();
    const QString report = view->selectedText();
    qsizetype copied = 0;
    for (QDirIterator files(target, QDir::Files, QDirIterator::Subdirectories); files.hasNext();
         files.next()) {
        ++copied;
    }
    std::printf("%lld of %d files on the share\n", static_cast<long long>(copied), kFiles);
    if (!stoppClicked) return fail("STOPP was never clicked");
    // The figure itself is for the reader; a window held for a whole second
    // hangs in a call to the share, however busy the machine.
    if (longestGap >= 1000) return fail("the window hung while the share stalled");
    if (paints == 0) return fail("the window did not repaint while the share stalled");
    if (!report.contains(QStringLiteral("durch einen Benutzer abgebrochen"))) {
        std::printf("%s\n", qPrintable(report.right(2000)));
        return fail("the report does not tell of the stop");
    }
    if (checkMode) {
        if (!report.contains(QStringLiteral("Die Sicherung ist NICHT in Ordnung."))) {
            return fail("the stopped check calls the backup in order");
        }
        std::printf("the report tells of the stopped check\n");
        return 0;
    }
    if (copied >= kFiles) return fail("the stopped run copied every file");
    std::printf("the report tells of the stop; the run stopped after %lld of %d files\n",
                static_cast<long long>(copied), kFiles);
    return 0;
}
