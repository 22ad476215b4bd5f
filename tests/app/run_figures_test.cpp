// What the progress panel says while a long file is copied: the time it
// projects agrees with its byte line, and a pause leaves the speed alone.
// The run's clock is the test's: it moves by a fixed step at every reading.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>

#include "window_fixture.h"

using halvaro::test::WindowFixture;

namespace {

constexpr qint64 kMiB = qint64{1} << 20;

void writeFile(const QString& path, qint64 size) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray block(static_cast<int>(kMiB), 'x');
    for (qint64 done = 0; done < size; done += block.size()) {
        QCOMPARE(file.write(block.left(static_cast<int>(std::min(size - done, kMiB)))),
                 std::min(size - done, kMiB));
    }
}

// What the panel shows at a moment of a long file.
struct Shown {
    int elapsed = 0;    // seconds
    int projected = 0;  // seconds
    int doneMiB = 0;
    int totalMiB = 0;
    double speed = 0;  // MiB/s; 0 when not shown
};

int secondsOf(const QRegularExpressionMatch& match, int first) {
    return match.captured(first).toInt() * 3600 + match.captured(first + 1).toInt() * 60 +
           match.captured(first + 2).toInt();
}

// The panel's times and bytes; nothing while it shows no long file.
std::optional<Shown> shownOf(const WindowFixture& window) {
    static const QRegularExpression times(
        QStringLiteral("^Restzeit: (\\d+):(\\d\\d):(\\d\\d) / (\\d+):(\\d\\d):(\\d\\d)$"));
    static const QRegularExpression bytes(
        QStringLiteral("^(\\d+) von (\\d+) MiB(?: · (\\d+),(\\d) MiB/s)?$"));
    const QRegularExpressionMatch time =
        times.match(window.find<QLabel>(QStringLiteral("Panel_PleaseWait_RestZeit"))->text());
    const QRegularExpressionMatch byte =
        bytes.match(window.find<QLabel>(QStringLiteral("Panel_PleaseWait_Bytes"))->text());
    if (!time.hasMatch() || !byte.hasMatch()) return std::nullopt;
    Shown shown{secondsOf(time, 1), secondsOf(time, 4), byte.captured(1).toInt(),
                byte.captured(2).toInt(), 0};
    if (!byte.captured(3).isEmpty()) {
        shown.speed = byte.captured(3).toInt() + byte.captured(4).toInt() / 10.0;
    }
    return shown;
}

}  // namespace

class RunFiguresTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

    // Twenty small files, then long files of 48 and 40 MiB: while each is
    // copied, the time left (projected less elapsed) is what its rest and the
    // files after it take at the speed shown.
    void theProjectionAgreesWithTheByteLine() {
        WindowFixture window;
        window.form->show();
        window.clock->monotonicStep = kStep;
        QTemporaryDir tree;
        const QString source = tree.path() + QStringLiteral("/quelle");
        QVERIFY(QDir().mkpath(source));
        for (int n = 0; n < 20; ++n) {
            writeFile(source + QStringLiteral("/a_%1.txt").arg(n), 4096);
        }
        writeFile(source + QStringLiteral("/m.txt"), 48 * kMiB);
        writeFile(source + QStringLiteral("/z.txt"), 40 * kMiB);
        window.prepareJob(source, tree.path() + QStringLiteral("/ziel"));

        std::vector<Shown> seen;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            const std::optional<Shown> shown = shownOf(window);
            if (shown && shown->speed > 0 &&
                (seen.empty() || seen.back().doneMiB != shown->doneMiB)) {
                seen.push_back(*shown);
            }
        });
        watcher.start(0);
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        watcher.stop();

        QVERIFY2(seen.size() >= 8, qPrintable(QString::number(seen.size())));
        for (const Shown& shown : seen) {
            const int after = shown.totalMiB == 48 ? 40 : 0;
            const double left = (shown.totalMiB - shown.doneMiB + after) / shown.speed;
            const int projectedLeft = shown.projected - shown.elapsed;
            const QString what = QStringLiteral(
                                     "%1 MiB at %2 MiB/s, %3 s elapsed: %4 s left, "
                                     "%5 s expected")
                                     .arg(shown.doneMiB)
                                     .arg(shown.speed)
                                     .arg(shown.elapsed)
                                     .arg(projectedLeft)
                                     .arg(left);
            // Within a tenth, or the second the panel rounds its times to.
            QVERIFY2(std::abs(projectedLeft - left) <= std::max(0.1 * left, 1.0), qPrintable(what));
        }
    }

    // A minute's pause in the middle of a long file: the speed after it is
    // the speed before it, and the time left the same.
    void aPauseLeavesTheSpeedAlone() {
        WindowFixture window;
        window.form->show();
        window.clock->monotonicStep = kStep;
        QTemporaryDir tree;
        const QString source = tree.path() + QStringLiteral("/quelle");
        QVERIFY(QDir().mkpath(source));
        writeFile(source + QStringLiteral("/m.txt"), 48 * kMiB);
        window.prepareJob(source, tree.path() + QStringLiteral("/ziel"));

        std::optional<Shown> before;
        std::optional<Shown> after;
        bool paused = false;
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            const std::optional<Shown> shown = shownOf(window);
            if (!shown || shown->speed == 0) return;
            if (!paused && shown->doneMiB >= 16) {
                paused = true;
                before = shown;
                window.click(QStringLiteral("Panel_PauseBackup"));
            } else if (paused && window.form->backupRun().pauseRequested()) {
                window.clock->monotonic += 60'000'000'000;
                window.click(QStringLiteral("Panel_PauseBackup"));
            } else if (paused && !after && shown->doneMiB > before->doneMiB) {
                after = shown;
            }
        });
        clicker.start(0);
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        clicker.stop();

        QVERIFY(before && after);
        const QString what = QStringLiteral("%1 MiB/s before, %2 after; %3 s to go, %4 after")
                                 .arg(before->speed)
                                 .arg(after->speed)
                                 .arg(before->projected - before->elapsed)
                                 .arg(after->projected - after->elapsed);
        QVERIFY2(std::abs(after->speed - before->speed) <= 0.1 * before->speed, qPrintable(what));
        QVERIFY2(after->elapsed - before->elapsed >= 60, qPrintable(what));
    }

private:
    static constexpr std::int64_t kStep = 100'000'000;  // 0.1 s a reading
};

QTEST_MAIN(RunFiguresTest)
#include "run_figures_test.moc"
