// The window tells at its start how the job's last run ended, warns when its
// last good run is too old, and asks before a run on another drive.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>

#include "run/job_state.h"
#include "settings/settings_file.h"
#include "support/drive_image.h"
#include "window_fixture.h"

using halvaro::run::JobState;
using halvaro::run::LastRun;
using halvaro::run::LocalDateTime;
using halvaro::run::RunEnd;
using halvaro::test::WindowFixture;

namespace {

// The job's name among the state files, for the window's job.
std::string jobNameOf(const WindowFixture& window) {
    // The states saved by the tests must go under this name, derived from the job's file, or the
    // window would not find them.
    return halvaro::settings::jobRunName(*window.fileSystem, window.jobPlace().file);
}

// A window started anew on the fixture's job and services.
std::unique_ptr<halvaro::app::TForm1> startedAgain(WindowFixture& window) {
    // Callers declare the result after the fixture, so the window goes before the services it was
    // given.
    return std::make_unique<halvaro::app::TForm1>(halvaro::app::FormServices{
        *window.fileSystem, *window.collator, *window.clock, *window.random, window.dialogs,
        window.formatHost, window.jobPlace()});
}

QString lineOf(const halvaro::app::TForm1& form) {
    return form.findChild<QLabel*>(QStringLiteral("Label_LastRun"))->text();
}

// Two files, so that the drive test can look for one after the first run and for the other after
// the last. A failed check here ends only this helper, not the calling test.
void writeSourceFiles(const QString& folder) {
    QDir().mkpath(folder);
    for (const char* name : {"/a.txt", "/b.txt"}) {
        QFile file(folder + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Inhalt");
    }
}

// Whether a file named `name` lies anywhere below `folder`.
bool copiedBelow(const QString& folder, const QString& name) {
    // Searches all levels, because the target repeats the source's whole path below it.
    QDirIterator files(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext();
}

}  // namespace

// Each test has a fixture of its own and so starts without a recorded run. The line is checked at
// the window's start, after a run of its own, after a state saved from outside while it is open,
// and after a run refused or allowed on a changed drive.
class LastRunTest : public QObject {
    Q_OBJECT

private slots:
    void theStartLineTellsTheLastRunAndWarnsWhenTheLastGoodOneIsOld() {
        WindowFixture window;  // the clock stands at 20.07.2017 14:03
        // Start and end are the same moment, so the expected texts do not depend on which of them
        // the line shows.
        const auto run = [](LocalDateTime start, RunEnd ending, int exitCode, int failures) {
            LastRun last;
            last.start = start;
            last.end = start;
            last.ending = ending;
            last.exitCode = exitCode;
            last.failures = failures;
            return last;
        };
        // An empty `last` means that no run is recorded, an empty `good` that none ended without
        // errors; the two are set independently.
        struct Case {
            const char* name;
            std::optional<LastRun> last;
            std::optional<LocalDateTime> good;
            QString line;
        };
        const LocalDateTime twoDaysAgo{2017, 7, 18, 10, 0, 0, 0};
        const LocalDateTime tenDaysAgo{2017, 7, 10, 10, 0, 0, 0};
        // The warning goes by the last good run, not by the last run. With the limit of 7 days,
        // the good run of 17.07. is 3 days old and keeps the failed run after it free of a
        // warning, while that of 10.07. is 10 days old and brings one. Without a good run there is
        // a warning only if some run was recorded.
        const Case cases[] = {
            {"no run yet", std::nullopt, std::nullopt, QStringLiteral("Noch keine Sicherung")},
            {"a good run", run(twoDaysAgo, RunEnd::Completed, 0, 0), twoDaysAgo,
             QStringLiteral("Letzte Sicherung: 18.07.2017 10:00, ohne Fehler")},
            {"a failed run after a good one", run(twoDaysAgo, RunEnd::Completed, 1, 3),
             LocalDateTime{2017, 7, 17, 9, 30, 0, 0},
             QStringLiteral("Letzte Sicherung: 18.07.2017 10:00, 3 Fehler")},
            {"a good run older than the limit", run(tenDaysAgo, RunEnd::Completed, 0, 0),
             tenDaysAgo,
             QStringLiteral("Letzte Sicherung: 10.07.2017 10:00, ohne Fehler\n"
                            "Achtung: letzte fehlerfreie Sicherung vor 10 Tagen (10.07.2017 "
                            "10:00)!")},
            {"a failed run and never a good one", run(twoDaysAgo, RunEnd::NotStarted, 2, 0),
             std::nullopt,
             QStringLiteral("Letzte Sicherung: 18.07.2017 10:00, nicht gestartet\n"
                            "Achtung: noch keine fehlerfreie Sicherung!")},
        };
        for (const Case& c : cases) {
            JobState state;
            state.lastRun = c.last;
            state.lastGoodEnd = c.good;
            // Saved before the window is started, which reads it then; each case replaces the
            // state of the one before.
            QVERIFY(halvaro::run::saveJobState(*window.fileSystem, jobNameOf(window), state).ok());
            const auto form = startedAgain(window);
            // Needed for the check below: a child of a window that is not shown does not count as
            // visible.
            form->show();
            QCOMPARE(lineOf(*form), c.line);
            // In sight without a click, whole, inside the window.
            auto* label = form->findChild<QLabel*>(QStringLiteral("Label_LastRun"));
            QVERIFY2(label->isVisible(), c.name);
            QVERIFY2(form->rect().contains(label->geometry()), c.name);
            // The height the text needs at the label's width must fit the height it has, or the
            // warning's second line would be cut off.
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(), c.name);
        }

        // The limit is the user's: 14 days silence the warning of the last case but one.
        JobState old;
        old.lastRun = run(tenDaysAgo, RunEnd::Completed, 0, 0);
        old.lastGoodEnd = tenDaysAgo;
        QVERIFY(halvaro::run::saveJobState(*window.fileSystem, jobNameOf(window), old).ok());
        const auto form = startedAgain(window);
        auto* days = form->findChild<QSpinBox*>(QStringLiteral("SpinEdit_WarnDays"));
        // The cases above rest on this default.
        QCOMPARE(days->value(), 7);
        // The line follows the spin box at once, without a new start: 10 days are within 14, so
        // the warning goes.
        days->setValue(14);
        QCOMPARE(lineOf(*form), QStringLiteral("Letzte Sicherung: 10.07.2017 10:00, ohne Fehler"));
        QCOMPARE(form->job().SpinEdit_WarnDays, 14);
        // Zero turns the warning off rather than meaning "older than 0 days", which would still
        // hold for a run 10 days old.
        days->setValue(0);
        QVERIFY(!lineOf(*form).contains(QStringLiteral("Achtung")));
    }

    void aRunShowsItsEndInTheLine() {
        WindowFixture window;
        window.form->show();
        QTemporaryDir tree;
        writeSourceFiles(tree.path() + QStringLiteral("/quelle"));
        QCOMPARE(lineOf(*window.form), QStringLiteral("Noch keine Sicherung"));
        window.prepareJob(tree.path() + QStringLiteral("/quelle"),
                          tree.path() + QStringLiteral("/ziel"));
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        // The line can be read straight after the click, which returns only when the run is over.
        // The time is that of the fixture's clock.
        QCOMPARE(lineOf(*window.form),
                 QStringLiteral("Letzte Sicherung: 20.07.2017 14:03, ohne Fehler"));
    }

    // A timed run that ends while the window is open shows in the line: also
    // the first one, which makes the folder of the job states.
    void aTimedRunThatEndsMeanwhileShowsInTheLine() {
        WindowFixture window;
        const QString states = QString::fromStdString(window.fileSystem->stateFolderPath());
        // Makes sure that the first save below has to create the folder; otherwise the test would
        // not cover a window opened before it existed.
        QVERIFY(!QFileInfo::exists(states));
        const auto form = startedAgain(window);
        form->show();
        QCOMPARE(lineOf(*form), QStringLiteral("Noch keine Sicherung"));
        // The first round creates the folder and the state, the second replaces a state already
        // there, so both kinds of change must be noticed.
        for (const int failures : {0, 2}) {
            JobState state;
            LastRun last;
            last.start = {2017, 7, 20, 3, 0, 0, 0};
            last.end = last.start;
            last.ending = RunEnd::Completed;
            last.exitCode = failures == 0 ? 0 : 1;
            last.failures = failures;
            state.lastRun = last;
            // Set in the failed round too: a good run 11 hours old brings no warning, which leaves
            // a single line to compare.
            state.lastGoodEnd = last.start;
            QVERIFY(halvaro::run::saveJobState(*window.fileSystem, jobNameOf(window), state).ok());
            // The window learns of the change through its event loop, so this keeps the loop
            // running until the text fits or the time is up.
            QTRY_COMPARE(lineOf(*form),
                         failures == 0
                             ? QStringLiteral("Letzte Sicherung: 20.07.2017 03:00, ohne Fehler")
                             : QStringLiteral("Letzte Sicherung: 20.07.2017 03:00, 2 Fehler"));
        }
    }

    // A drive of the test's own in a folder outside /media, replaced by
    // another: the window names both, makes nothing on "Nein" and runs on "Ja".
    void aRunOnAnotherDriveIsAskedAbout() {
        // Declared first, it goes last: the drives come off before it is removed.
        QTemporaryDir tree;
        // The image folders are declared before the drives, so each drive is gone before the
        // folder that holds its image is removed.
        QTemporaryDir firstFolder;
        QTemporaryDir secondFolder;
        halvaro::test::DriveImage first(firstFolder.path().toStdString(),
                                        halvaro::fs::FileSystemKind::Ext4);
        // Where no drive can be made, the test is skipped. Once the first has worked, an error
        // with the second counts as a failure.
        if (!first.error().empty()) {
            QSKIP(qPrintable(QStringLiteral("skipped: ") + QString::fromStdString(first.error())));
        }
        halvaro::test::DriveImage second(secondFolder.path().toStdString(),
                                         halvaro::fs::FileSystemKind::Ext4);
        QCOMPARE(second.error(), std::string());
        WindowFixture window;
        window.form->show();
        writeSourceFiles(tree.path() + QStringLiteral("/quelle"));
        const QString place = tree.path() + QStringLiteral("/laufwerk");
        QVERIFY(QDir().mkpath(place));
        QVERIFY(first.bindMountAt(place.toStdString()));
        window.prepareJob(tree.path() + QStringLiteral("/quelle"), place + QStringLiteral("/ziel"));
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        window.click(QStringLiteral("RahmenPanel13"));
        // The job has no earlier drive to compare with, so its first run must not ask. It is also
        // the run that records the drive for the next one.
        QVERIFY(window.dialogs.questions.isEmpty());
        QVERIFY(copiedBelow(place, QStringLiteral("a.txt")));

        // The second drive comes to the same place, so the job's target path stays the same and
        // only the drive itself can give the change away.
        halvaro::test::takeOffMountsAt(place.toStdString());
        QVERIFY(second.bindMountAt(place.toStdString()));
        // The answer has to be ready before the click, since the question comes up while the click
        // is being handled.
        window.dialogs.answers = {false};
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        QCOMPARE(window.dialogs.questions.size(), 1);
        const QString question = window.dialogs.questions.first();
        QVERIFY2(question.contains(QStringLiteral("anderen Laufwerk als bei der letzten")),
                 qPrintable(question));
        // The old drive is no longer mounted here, so its device, kind and UUID in the question
        // must come from what the last run recorded.
        QVERIFY(question.contains(
            QStringLiteral("Bisher: ") + QString::fromStdString(first.device()) +
            QStringLiteral(" (ext4, UUID ") +
            QString::fromStdString(halvaro::test::fileSystemUuid(first.device()))));
        QVERIFY(
            question.contains(QStringLiteral("Jetzt: ") + QString::fromStdString(second.device())));
        // A new ext4 drive holds just this folder, so not even the target folder "ziel" was made
        // before the answer.
        QCOMPARE(QDir(place).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("lost+found")});
        // A "Nein" is no error: no message appears, the line records the run as not started, and
        // START can be clicked again.
        QVERIFY(window.dialogs.messages.isEmpty());
        QVERIFY(lineOf(*window.form).endsWith(QStringLiteral(", nicht gestartet")));
        QVERIFY(window.find(QStringLiteral("RahmenPanel_StartBackup"))->isEnabled());

        window.dialogs.answers = {true};
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        // A second question shows that the refused run did not make the new drive the known one.
        QCOMPARE(window.dialogs.questions.size(), 2);
        // The place now shows the second drive, so the file found there was copied by this run.
        QVERIFY(copiedBelow(place, QStringLiteral("b.txt")));
        QVERIFY(lineOf(*window.form).endsWith(QStringLiteral(", ohne Fehler")));
    }
};

QTEST_MAIN(LastRunTest)
#include "last_run_test.moc"
