/*
 * Starts the built program as a child process in an environment the test lists in full, then
 * checks its exit status, exit code and both output streams. Each test passes a shell command to a
 * helper, which returns what the child left behind; a child that does not finish in time comes
 * back with values that fit none of the expected results. The checks cover help and version
 * output, a failing output stream and a start without a usable display.
 */
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kProgram = QStringLiteral(HALVARO_BINARY_DIR "/src/app/halvaro");

// The defaults stand for a run that never finished: CrashExit and -1 match neither the expected
// NormalExit nor the expected codes 0 and 1.
struct Outcome {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `shellCommand` (the program is $0) with `environment` alone.
Outcome run(const QString& shellCommand, const QStringList& environment) {
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment());
    QStringList arguments = environment;
    // `sh -c` takes the first argument after the command as $0. The path thus never becomes part
    // of the command text, and "$0" in quotes keeps it whole even with spaces in it.
    arguments << QStringLiteral("sh") << QStringLiteral("-c") << shellCommand << kProgram;
    process.start(QStringLiteral("/usr/bin/env"), QStringList{QStringLiteral("-i")} + arguments);
    Outcome outcome;
    // False after 20 seconds, and also when the process could not be started; the untouched
    // defaults then make the caller's comparisons fail.
    if (!process.waitForFinished(20000)) return outcome;
    outcome.status = process.exitStatus();
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

}  // namespace

// The window's command line and its start without a display: German words
// and an exit code, never the toolkit's abort with its English text.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void helpAndVersionNeedNoDisplay() {
        QTemporaryDir home;
        const QStringList bare{QStringLiteral("HOME=") + home.path()};
        const Outcome help = run(QStringLiteral("\"$0\" --help"), bare);
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.startsWith("Aufruf: halvaro [--help] [--version]\n"), help.out);
        QVERIFY(help.out.contains(home.path().toUtf8() + "/.config/halvaro/setup.qvs\n"));
        const Outcome version = run(QStringLiteral("\"$0\" --version"), bare);
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out, QByteArray("halvaro 1.0.7.2\n"));
        // Every write to /dev/full fails with "no space left", so exit code 1 shows that the
        // program notices lost output instead of reporting success.
        for (const char* information : {"--help", "--version"}) {
            const Outcome full =
                run(QStringLiteral("\"$0\" %1 >/dev/full").arg(QLatin1String(information)), bare);
            QCOMPARE(full.exitCode, 1);
            QVERIFY2(full.err.startsWith("halvaro: Die Ausgabe konnte nicht geschrieben werden: "),
                     full.err);
        }
    }

    void withoutADisplayItSaysSoAndEndsWithOne() {
        // The window's lock is per user: a user of its own, so that a window
        // open elsewhere on this machine does not end the start silently first.
        if (::geteuid() != 0) QSKIP("skipped: needs root to start the window as a user of its own");
        QTemporaryDir home;
        // `exec` puts setpriv in the shell's place. Without it a shell could turn a program killed
        // by signal 6 into a normal exit with code 134, and the check of the exit status would
        // miss the abort.
        const QString asUser =
            QStringLiteral("exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\"");
        // No display named at all, an X display number where no server is expected, and a Wayland
        // socket that does not exist with that platform asked for by name.
        const QStringList environments[] = {
            {QStringLiteral("HOME=") + home.path()},
            {QStringLiteral("HOME=") + home.path(), QStringLiteral("DISPLAY=:4711")},
            {QStringLiteral("HOME=") + home.path(), QStringLiteral("WAYLAND_DISPLAY=fehlt"),
             QStringLiteral("QT_QPA_PLATFORM=wayland")},
        };
        for (const QStringList& environment : environments) {
            const Outcome outcome = run(asUser, environment);
            // The environment is put in front of the error text so that a failure tells which of
            // the cases it belongs to.
            const QByteArray seen = environment.join(' ').toUtf8() + ": " + outcome.err;
            QCOMPARE(outcome.status, QProcess::NormalExit);
            QCOMPARE(outcome.exitCode, 1);
            QVERIFY2(outcome.err.startsWith("halvaro: Keine grafische Oberfläche gefunden"),
                     seen.constData());
            QVERIFY2(!outcome.err.contains("qt.") && !outcome.err.contains("Qt platform plugin"),
                     seen.constData());
        }
    }
};

// The guiless main creates a QCoreApplication, so the test itself runs without a display too.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
