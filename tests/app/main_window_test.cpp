/*
 * Drives the backup program's main window as a user would, by clicking child widgets found by
 * name, and checks the outcome in the widgets, in files below temporary folders and in the calls
 * that the fixture's dialogs recorded. A typical run test fills a source tree, hands source and
 * target to prepareJob and clicks the start panel; that click returns only when the run has ended,
 * so the checks can follow directly. Tests that act in the middle of a run start a zero-interval
 * QTimer first, which fires whenever the run processes events. Dialog answers are queued before
 * the click that asks for them and are used up in order. Each test builds its own WindowFixture,
 * so no window state passes from one test to the next.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "app/check_list_box.h"
#include "app/panel.h"
#include "app/radio_group.h"
#include "app/status_log_view.h"
#include "settings/settings_file.h"
#include "window_fixture.h"

using halvaro::app::CheckListBox;
using halvaro::app::RadioGroup;
using halvaro::app::StatusLogView;
using halvaro::settings::EntryList;
using halvaro::settings::TListEntry;
using halvaro::test::WindowFixture;

namespace {

// All of the status log as the user copies it (Ctrl+A, Ctrl+C).
QString statusText(const WindowFixture& window) {
    // Each call selects the whole view again, replacing a selection that was there. The tests
    // compare the result with "\n" line ends.
    auto* view = window.find<StatusLogView>(QStringLiteral("RichEdit_Status"));
    view->selectAll();
    return view->selectedText();
}

// True when `name` is what the user sees in the middle of the body area.
bool inFront(const WindowFixture& window, const QString& name) {
    QWidget* holder = window.find(QStringLiteral("RahmenPanel_Main_Holder"));
    // childAt() gives the deepest visible child at the point, often a label or button inside the
    // wanted panel, so the walk goes up through the parents until a name matches. A panel that is
    // hidden or covered by a sibling is not hit. With no child at that point the loop does not
    // start and the answer is false.
    for (QWidget* hit = holder->childAt(240, 300); hit != nullptr; hit = hit->parentWidget()) {
        if (hit->objectName() == name) {
            return true;
        }
    }
    return false;
}

// A source tree of `count` text files and one file of another type.
void writeSourceTree(const QString& folder, int count) {
    // Creates `folder` itself as well, being the parent of "sub".
    QDir().mkpath(folder + QStringLiteral("/sub"));
    for (int n = 0; n < count; ++n) {
        // Even numbers go into "sub", odd ones into the top folder, so a run has to descend to
        // find them all. With count 3, datei_0000.txt and datei_0002.txt lie in "sub" and
        // datei_0001.txt lies above them.
        QFile file(folder + (n % 2 == 0 ? QStringLiteral("/sub/") : QStringLiteral("/")) +
                   QStringLiteral("datei_%1.txt").arg(n, 4, 10, QLatin1Char('0')));
        // A failing QVERIFY leaves only this helper: the test is marked as failed, but the caller
        // goes on with the tree as far as it was written.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("Inhalt ") + QByteArray::number(n));
    }
    // Stays empty and does not end in .txt, so it shows whether a run respects the file masks of
    // the job.
    QFile other(folder + QStringLiteral("/bild.png"));
    QVERIFY(other.open(QIODevice::WriteOnly));
}

// Whether `shown` has a pixel of a clear colour: neither grey nor black.
bool hasColouredText(const QPixmap& shown) {
    const QImage image = shown.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The gap between the strongest and the weakest channel measures colour. Grey
            // (128,128,128) gives 0 and pure red (255,0,0) gives 255, while a faint tint such as
            // (100,100,160) gives exactly 60 and still counts as grey.
            const QColor pixel = image.pixelColor(x, y);
            if (std::max({pixel.red(), pixel.green(), pixel.blue()}) -
                    std::min({pixel.red(), pixel.green(), pixel.blue()}) >
                60) {
                return true;
            }
        }
    }
    return false;
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails in the
// calling test instead of here.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns bare names without their folders, sorted because the iterator promises no order. The
// same name in two folders appears twice, so size() counts files. Hidden files are left out, and a
// folder that does not exist gives an empty list, which lets tests ask for "0 files" without
// creating the target.
QStringList filesBelow(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        names << QFileInfo(it.next()).fileName();
    }
    names.sort();
    return names;
}

// Every entry at and below `folder` with its size and times to the nanosecond.
QStringList entriesWithTimes(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    // Starts with `folder` itself, which the iterator would not deliver, and then takes the
    // iterator's entries until an empty path marks the end.
    for (QString path = folder; !path.isEmpty(); path = it.hasNext() ? it.next() : QString()) {
        struct stat status {};
        // lstat() describes a symbolic link itself, not what it points to. On failure the list
        // shrinks to the one path that could not be read, so it no longer equals a complete list
        // taken earlier.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return {path};
        // The change time is included beside the modification time because a program can set the
        // latter back, but not the former. Writing to a file and then restoring its date would
        // still show up here.
        entries << QStringLiteral("%1 %2 %3.%4 %5.%6")
                       .arg(path)
                       .arg(status.st_size)
                       .arg(status.st_mtim.tv_sec)
                       .arg(status.st_mtim.tv_nsec)
                       .arg(status.st_ctim.tv_sec)
                       .arg(status.st_ctim.tv_nsec);
    }
    // Sorted so that two lists of the same tree are equal whatever order the file system delivers.
    entries.sort();
    return entries;
}

}  // namespace

// QtTest finds the private slots through the meta object and runs them in the order of
// declaration. A slot whose name ends in _data only supplies rows, and the slot of the same name
// without the ending then runs once for each row.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test and sets one style for all of them, so that sizes and
    // drawing do not follow the desktop's own theme.
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

    void startsWithoutSettingsFileInItsDefaultState() {
        WindowFixture window;
        window.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
        QCOMPARE(window.form->size(), QSize(481, 567));
        QVERIFY(window.form->windowFlags().testFlag(Qt::FramelessWindowHint));
        const QString title = QStringLiteral("Halvaro by QVS (2017_07_20)[1.0.7.2]");
        QCOMPARE(window.find<QLabel>(QStringLiteral("RahmenPanel_Caption"))->text(), title);
        QCOMPARE(window.form->windowTitle(), title);
        QCOMPARE(window.form->FolderBrowser1.Title(), title);
        // isVisible() is false for any child of a window that is not shown, so these three checks
        // say something only because the form was shown and exposed above.
        QVERIFY(!window.find(QStringLiteral("RahmenPanel_Status"))->isVisible());
        QVERIFY(!window.find(QStringLiteral("RahmenPanel_PleaseWaitHolder"))->isVisible());
        QVERIFY(!window.find(QStringLiteral("RahmenPanel_Setup_Advanced"))->isVisible());
        QVERIFY(inFront(window, QStringLiteral("RahmenPanel_Main")));
        QVERIFY(window.find(QStringLiteral("RahmenPanel_StartBackup"))->isEnabled());
        // The second value is the tick: a new job lists four masks and has none of them selected.
        const EntryList masks{{"*.doc* (Word)", false},
                              {"*.rtf (Rich-Text)", false},
                              {"*.txt (Text)", false},
                              {"*.xls* (Excel)", false}};
        QVERIFY(window.find<CheckListBox>(QStringLiteral("CheckListBox_FileExt"))->entries() ==
                masks);
        // The job keeps "Backup/"; the panel and its tool tip show where the run writes.
        QCOMPARE(window.form->targetPath(), std::string("Backup/"));
        const QString whole = QString::fromStdString(window.programFolder() + "Backup/");
        QCOMPARE(window.find<QLabel>(QStringLiteral("Panel_Path"))->text(), whole);
        QCOMPARE(window.find<QLabel>(QStringLiteral("Panel_Path"))->toolTip(), whole);
        // Even before any run the log ends with the title, followed by one blank line.
        QVERIFY(statusText(window).endsWith(title + QStringLiteral("\n\n")));

        // Installed, the job of the configuration folder backs up into ~/Backup/.
        QTemporaryDir home;
        // The trailing separator is needed because the paths below are put together by plain
        // concatenation.
        const std::string homeFolder = home.path().toStdString() + "/";
        // A second form on the fixture's services, with its settings file and home folder below
        // `home`. It is never shown, which is enough for findChild() and the tool tip. Being
        // declared last, it is destroyed before the temporary folder and the fixture it draws on.
        const halvaro::app::TForm1 installed(
            halvaro::app::FormServices{*window.fileSystem,
                                       *window.collator,
                                       *window.clock,
                                       *window.random,
                                       window.dialogs,
                                       window.formatHost,
                                       {homeFolder + ".config/halvaro/setup.qvs", homeFolder}});
        QCOMPARE(installed.findChild<QLabel*>(QStringLiteral("Panel_Path"))->toolTip(),
                 QString::fromStdString(homeFolder + "Backup/"));
    }

    void addsFoldersFromTheEntryDialogAndTheBrowser() {
        WindowFixture window;
        QTemporaryDir tree;
        const QString base = tree.path();
        QDir().mkpath(base + QStringLiteral("/Daten/Bilder"));
        auto* single = window.find<CheckListBox>(QStringLiteral("CheckListBox_SourceDirs_Single"));
        auto* exclude =
            window.find<CheckListBox>(QStringLiteral("CheckListBox_SourceDirs_Exclude"));
        // The lists keep folders with a closing separator, so the expected entries carry one
        // although the answers given below do not.
        const std::string daten = (base + QStringLiteral("/Daten/")).toStdString();
        const std::string bilder = (base + QStringLiteral("/Daten/Bilder/")).toStdString();

        // Typed: an existing folder, a missing one (its folder part), a bare word, a cancel.
        window.dialogs.texts = {QStringLiteral("  ") + base + QStringLiteral("/Daten/Bilder "),
                                base + QStringLiteral("/Daten/neu"), QStringLiteral("wort"),
                                std::nullopt};
        // One right click uses up one answer. The padded path is trimmed to /Daten/Bilder/,
        // /Daten/neu falls back to its existing parent /Daten/, and the bare word and the cancel
        // add nothing. Four clicks therefore leave two entries.
        for (int n = 0; n < 4; ++n) {
            window.click(QStringLiteral("RahmenPanel1"), Qt::RightButton);
        }
        // "/Daten/" stands first although it was entered second, so the list is not in the order
        // of entry. Both new entries arrive ticked.
        QVERIFY(single->entries() == (EntryList{{daten, true}, {bilder, true}}));
        // The selection is on the folder added last, not on the first row by default.
        QCOMPARE(single->selectedText().value(), daten);
        QVERIFY(window.dialogs.prompts.first().endsWith(QStringLiteral(
            "Halvaro by QVS (2017_07_20)[1.0.7.2] | Bitte einen gültigen Pfad eintragen")));

        // The same folder again adds nothing but ticks the entry the user had unticked.
        single->item(0)->setCheckState(Qt::Unchecked);
        // The browser's answer has no closing separator and must still match the entry "/Daten/".
        // If the two were compared as they stand, the list would grow to three entries.
        window.dialogs.folders = {base + QStringLiteral("/Daten")};
        window.click(QStringLiteral("RahmenPanel1"));
        QVERIFY(single->entries() == (EntryList{{daten, true}, {bilder, true}}));

        // The browser from the exclusion "+" opens at the last chosen folder and
        // fills only its own list; the middle button does nothing.
        window.dialogs.folders = {base + QStringLiteral("/Daten/Bilder")};
        // The left click uses the only queued answer. Had the middle click opened a chooser as
        // well, it would have recorded a further start folder, so the check of the last one below
        // covers both clicks.
        window.click(QStringLiteral("Panel7"));
        window.click(QStringLiteral("Panel7"), Qt::MiddleButton);
        QCOMPARE(window.dialogs.initFolders.last(), QString::fromStdString(daten));
        QCOMPARE(window.dialogs.folderTitles.last(),
                 QStringLiteral("Halvaro by QVS (2017_07_20)[1.0.7.2]"));
        QVERIFY(exclude->entries() == (EntryList{{bilder, true}}));
        // The count of the other list shows that the exclusion did not end up there too.
        QCOMPARE(single->count(), 2);
    }

    void editsMasksWithoutAddingOnCancel() {
        WindowFixture window;
        auto* masks = window.find<CheckListBox>(QStringLiteral("CheckListBox_FileExt"));
        // A cancel, a mask with blanks around it and an answer of blanks only: just the middle one
        // may add an entry, which takes the count from the four defaults to five.
        window.dialogs.texts = {std::nullopt, QStringLiteral("  *.pdf (PDF)  "),
                                QStringLiteral("   ")};
        for (int n = 0; n < 3; ++n) {
            window.click(QStringLiteral("RahmenPanel5"));
        }
        // The dialog records its title and its text joined by " | ", so one comparison covers
        // both.
        QCOMPARE(
            window.dialogs.prompts.first(),
            QStringLiteral("Maske hinzufügen.. | Bitte eine Suchmaske angeben (Beschreibung mit "
                           "einem Leerzeichen beginnen!): "));
        QCOMPARE(masks->count(), 5);
        QCOMPARE(masks->selectedText().value(), std::string("*.pdf (PDF)"));
        // Row 1 is where "*.pdf" belongs alphabetically, between "*.doc*" and "*.rtf". The new
        // mask is ticked although the default masks are not.
        QCOMPARE(masks->item(1)->checkState(), Qt::Checked);

        // Double click copies the selected entry, "-" removes it; without a
        // selection neither does anything.
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        // Item views receive their mouse events on the viewport, and visualItemRect() is given in
        // viewport coordinates, so the event has to be sent there.
        QTest::mouseDClick(masks->viewport(), Qt::LeftButton, {},
                           masks->visualItemRect(masks->item(1)).center());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("*.pdf (PDF)"));
        window.click(QStringLiteral("RahmenPanel6"));
        QCOMPARE(masks->count(), 4);
        // Without this the removal above could have left a selected row, and the unchanged count
        // would prove nothing about the case without a selection.
        masks->clearSelection();
        window.click(QStringLiteral("RahmenPanel6"));
        QCOMPARE(masks->count(), 4);
    }

    // "-" leaves nothing selected: a double click on it removes one entry, not
    // its neighbour too, also while the list has the keyboard focus.
    void removingAnEntryLeavesNoneSelected() {
        WindowFixture window;
        window.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
        QTemporaryDir tree;
        for (const char* name : {"/a", "/b", "/c"}) {
            QVERIFY(QDir().mkpath(tree.path() + QLatin1String(name)));
            // Queued in the same loop that creates the folders, so that each of the three right
            // clicks below finds an existing folder as its answer.
            window.dialogs.texts.push_back(tree.path() + QLatin1String(name));
        }
        for (int n = 0; n < 3; ++n) {
            window.click(QStringLiteral("RahmenPanel1"), Qt::RightButton);
        }
        auto* single = window.find<CheckListBox>(QStringLiteral("CheckListBox_SourceDirs_Single"));
        QCOMPARE(single->count(), 3);
        // The focus is set before the row is clicked, so that the removals happen while the
        // keyboard belongs to the list.
        single->setFocus();
        QTest::mouseClick(single->viewport(), Qt::LeftButton, {},
                          single->visualItemRect(single->item(1)).center());
        // Confirms that the click reached the middle entry. The expected remainder of "/a/" and
        // "/c/" depends on it.
        QCOMPARE(single->selectedRow().value(), 1);

        // The two clicks of a double click.
        window.click(QStringLiteral("RahmenPanel2"));
        window.click(QStringLiteral("RahmenPanel2"));
        const std::string base = tree.path().toStdString();
        QVERIFY(single->entries() == (EntryList{{base + "/a/", true}, {base + "/c/", true}}));
        QVERIFY(!single->selectedRow());
        QVERIFY(single->selectedItems().isEmpty());
        // Space toggles the tick of the current item in a Qt list. If an entry were still current,
        // its tick would flip to false and the comparison below would fail.
        QTest::keyClick(single, Qt::Key_Space);  // nothing current for the keyboard either
        QVERIFY(single->entries() == (EntryList{{base + "/a/", true}, {base + "/c/", true}}));
    }

    void choosesTargetAndRootFolders() {
        WindowFixture window;
        auto* root = window.find<QLineEdit>(QStringLiteral("Edit_SetRoot"));
        // A typed target is trimmed and completed: " /mnt/Sicherung " becomes "/mnt/Sicherung/".
        window.dialogs.texts = {QStringLiteral(" /mnt/Sicherung ")};
        window.click(QStringLiteral("RahmenPanel8"), Qt::RightButton);
        QCOMPARE(window.form->targetPath(), std::string("/mnt/Sicherung/"));
        // A target from the browser is kept just as it was chosen, without an added separator.
        // Later expectations, such as the folder where the chooser opens next, rely on this
        // difference between the two ways.
        window.dialogs.folders = {QStringLiteral("/mnt/Platte")};
        window.click(QStringLiteral("RahmenPanel8"));
        QCOMPARE(window.form->targetPath(), std::string("/mnt/Platte"));

        // No answer is queued any more, which the dialogs treat as a cancel.
        window.click(QStringLiteral("RahmenPanel18"));  // cancelled, empty root stays empty
        QCOMPARE(root->text(), QString());
        // A cancel does not discard typed text, and the click still adds the closing separator. An
        // empty root is left out of that, as otherwise it would turn into "/".
        root->setText(QStringLiteral("/srv/Quelle"));
        window.click(QStringLiteral("RahmenPanel18"));  // cancelled, typed root completed
        QCOMPARE(root->text(), QStringLiteral("/srv/Quelle/"));
    }

    // Each chooser opens at the folder of its current value when it exists,
    // else in the home folder; "Save Log.." never where another chooser left
    // off (a source folder the user may not write).
    void foldersChoosersOpenAtTheirValueElseAtHome() {
        WindowFixture window;
        QTemporaryDir home;
        QTemporaryDir tree;
        const QByteArray savedHome = qgetenv("HOME");
        // QtTest checks return from the function when they fail, so only a guard makes sure that
        // HOME is put back for the tests that follow.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", savedHome); });
        // HOME changes after the window was built, so the rows below pass only if the home folder
        // is looked up at the time of the click.
        qputenv("HOME", home.path().toUtf8());
        const QString homeFolder = home.path() + QStringLiteral("/");
        const QString source = tree.path() + QStringLiteral("/quelle/");
        const QString target = tree.path() + QStringLiteral("/ziel");
        const QString logs = tree.path() + QStringLiteral("/logs");
        for (const QString& folder : {source, target, logs}) QVERIFY(QDir().mkpath(folder));
        const QString programBackup = QString::fromStdString(window.programFolder() + "Backup/");

        // Each row clicks one control, gives the browser's answer and names the folder where the
        // chooser must have opened. The rows build on each other and cannot be reordered: "target
        // chosen" still opens at home, and the row after it opens at the target just chosen. A
        // missing answer is a cancel, used where only the start folder matters.
        const struct {
            const char* name;
            const char* control;
            std::optional<QString> answer;
            QString opensAt;
        } steps[] = {
            {"target missing", "RahmenPanel8", std::nullopt, homeFolder},
            {"target chosen", "RahmenPanel8", target, homeFolder},
            {"at the target", "RahmenPanel8", std::nullopt, target},
            {"root empty", "RahmenPanel18", std::nullopt, homeFolder},
            {"first folder +", "RahmenPanel10", source, homeFolder},
            {"next folder +", "Panel7", std::nullopt, source},
            {"first log", "RahmenPanel14", logs, homeFolder},
            {"next log", "RahmenPanel14", tree.path() + QStringLiteral("/fehlt"),
             logs + QStringLiteral("/")},
            {"after a failed save", "RahmenPanel14", std::nullopt, logs + QStringLiteral("/")},
        };
        for (const auto& step : steps) {
            // Replaces the whole queue, so an answer that one step did not use cannot slip into
            // the next.
            window.dialogs.folders = {step.answer};
            window.click(QLatin1String(step.control));
            // The row's name and the actual folder go into the failure text, because all the rows
            // share this one check.
            QVERIFY2(window.dialogs.initFolders.last() == step.opensAt,
                     qPrintable(QLatin1String(step.name) + QStringLiteral(": ") +
                                window.dialogs.initFolders.last()));
        }
        // The table covered an empty root only; with an existing folder as its value the same
        // chooser opens there.
        window.find<QLineEdit>(QStringLiteral("Edit_SetRoot"))->setText(source);
        window.click(QStringLiteral("RahmenPanel18"));
        QCOMPARE(window.dialogs.initFolders.last(), source);
        // The default target of a job, once there, is where its chooser opens.
        QVERIFY(QDir().mkpath(programBackup));
        // The typed target is relative. The expected start folder shows that it is resolved
        // against the program's folder, not against the working directory of the process.
        window.dialogs.texts = {QStringLiteral("Backup/")};
        window.click(QStringLiteral("RahmenPanel8"), Qt::RightButton);
        window.click(QStringLiteral("RahmenPanel8"));
        QCOMPARE(window.dialogs.initFolders.last(), programBackup);
    }

    // "Kopien prüfen" ticked, a run leaves a list; "Sicherung prüfen" in the
    // settings panel checks the backup and shows its report, naming a copy
    // changed on the drive.
    void checksABackupMadeWithVerifiedCopies() {
        WindowFixture window;
        window.form->show();
        QTemporaryDir tree;
        writeSourceTree(tree.path() + QStringLiteral("/quelle"), 3);
        const QString target = tree.path() + QStringLiteral("/ziel");
        window.prepareJob(tree.path() + QStringLiteral("/quelle"), target);
        // Must be ticked before the run, since the check further down needs the checksum list that
        // this run writes into the target.
        window.find<QCheckBox>(QStringLiteral("CheckBox_VerifyCopies"))->setChecked(true);
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        QVERIFY2(statusText(window).contains(QStringLiteral("Geprüft [vom Ziel zurückgelesen]")),
                 qPrintable(statusText(window)));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Halvaro-Pruefsummen.xxh128")));
        // Closes the report of the run, so that the settings panel can be opened from the main
        // panel.
        window.click(QStringLiteral("RahmenPanel13"));

        window.click(QStringLiteral("RahmenPanel16"));
        window.click(QStringLiteral("Panel_CheckBackup"));
        QVERIFY2(statusText(window).contains(QStringLiteral("Die Sicherung ist in Ordnung.")),
                 qPrintable(statusText(window)));
        QVERIFY(inFront(window, QStringLiteral("RahmenPanel_Status")));
        QVERIFY(window.find(QStringLiteral("RahmenPanel_Main"))->isEnabled());

        // Any copied text file will do, and the loop keeps the last in sorted order. The checksum
        // list lies in the same target but ends in .xxh128, so it is never picked.
        const QStringList copies = filesBelow(target);
        QString changed;
        for (const QString& name : copies) {
            if (name.endsWith(QStringLiteral(".txt"))) changed = name;
        }
        QVERIFY(!changed.isEmpty());
        // filesBelow() returns names only, and the copies lie deep in the target below the
        // mirrored source path. This second search by name finds the full path, which the report
        // has to quote.
        QDirIterator it(target, {changed}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(it.hasNext());
        const QString path = it.next();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // ReadWrite does not truncate, so one byte is replaced in place: "Inhalt 2" becomes
        // "#nhalt 2". The size stays at 8 bytes, so a comparison of sizes could not detect the
        // change.
        QVERIFY(file.write("#") == 1);
        // Closing writes out QFile's buffer. Without it the check could still read the old
        // content.
        file.close();
        window.click(QStringLiteral("RahmenPanel13"));
        window.click(QStringLiteral("RahmenPanel16"));
        window.click(QStringLiteral("Panel_CheckBackup"));
        const QString log = statusText(window);
        QVERIFY2(log.contains(QStringLiteral("Error [%1] (verändert").arg(path)), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Die Sicherung ist NICHT in Ordnung.")));
    }

    void runsABackupAndShowsTheColouredReport() {
        WindowFixture window;
        window.form->show();
        QTemporaryDir tree;
        // Seven files in the source, of which six are text files; the picture must not reach the
        // target.
        writeSourceTree(tree.path() + QStringLiteral("/quelle"), 6);
        window.prepareJob(tree.path() + QStringLiteral("/quelle"),
                          tree.path() + QStringLiteral("/ziel"));

        window.click(QStringLiteral("RahmenPanel_StartBackup"));

        const QStringList copied = filesBelow(tree.path() + QStringLiteral("/ziel"));
        QCOMPARE(copied.size(), 6);
        QVERIFY(!copied.contains(QStringLiteral("bild.png")));
        QVERIFY(inFront(window, QStringLiteral("RahmenPanel_Status")));
        // START stays disabled for as long as the report is in front, even though the run is over.
        // It comes back when the report is closed below.
        QVERIFY(!window.find(QStringLiteral("RahmenPanel_StartBackup"))->isEnabled());
        QVERIFY(window.find(QStringLiteral("RahmenPanel_Main"))->isEnabled());
        QVERIFY(!window.find(QStringLiteral("RahmenPanel_PleaseWaitHolder"))->isVisible());
        // The summary at the end is in sight, in its colours (grey, black and colour).
        QVERIFY(hasColouredText(window.find(QStringLiteral("RichEdit_Status"))->grab()));
        QVERIFY(statusText(window).contains(QStringLiteral("Log End [")));
        // The run completed the folder entry with its separator.
        QCOMPARE(window.find<CheckListBox>(QStringLiteral("CheckListBox_SourceDirs_Multi"))
                     ->entries()
                     .front()
                     .Text,
                 (tree.path() + QStringLiteral("/quelle/")).toStdString());

        window.click(QStringLiteral("RahmenPanel13"));
        QVERIFY(window.find(QStringLiteral("RahmenPanel_StartBackup"))->isEnabled());
        QVERIFY(inFront(window, QStringLiteral("RahmenPanel_Main")));
    }

    // "Probelauf" in the extended settings shows in the status log what START
    // would do, to be saved as RTF like any log, and makes nothing: no target
    // folder, no settings file, no state of the job. Its log closes back onto
    // the settings; START, once they are closed, copies what the trial showed.
    void trialFillsTheStatusLogAndLeavesTheTargetUntouched() {
        WindowFixture window;
        window.form->show();
        QTemporaryDir tree;
        const QString source = tree.path() + QStringLiteral("/quelle");
        const QString target = tree.path() + QStringLiteral("/ziel");
        writeSourceTree(source, 6);
        window.prepareJob(source, target);

        window.click(QStringLiteral("RahmenPanel16"));
        window.click(QStringLiteral("Panel_TrialRun"));

        // Checked before anything else is clicked, because the real run further down creates this
        // folder.
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(window.programFolder() + "setup.qvs")));
        QVERIFY(QDir(window.stateDir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
        QVERIFY(inFront(window, QStringLiteral("RahmenPanel_Status")));
        const QString log = statusText(window);
        QVERIFY2(log.contains(QStringLiteral("Probelauf: Es wird nichts geschrieben")),
                 qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("[Probelauf] Erstelle Save_Path")));
        QVERIFY(log.contains(QStringLiteral("Probelauf beendet: Es wurde nichts kopiert.")));
        // A trial counts the files in the same wording as a real run. The identical line is
        // expected again after the real run, which ties the forecast to the result.
        QVERIFY(log.contains(QStringLiteral("Kopiert [erfolgreich] \t\t\t [ 6 ]")));
        QVERIFY(hasColouredText(window.find(QStringLiteral("RichEdit_Status"))->grab()));

        QTemporaryDir logs;
        // The answer for the folder chooser that the save button opens.
        window.dialogs.folders = {logs.path()};
        window.click(QStringLiteral("RahmenPanel14"));
        const QStringList saved =
            QDir(logs.path()).entryList({QStringLiteral("*.rtf")}, QDir::Files);
        QCOMPARE(saved.size(), 1);
        // Checks the file's signature and then one sentence of the report, so a file with only a
        // header would not pass.
        QVERIFY(readAll(logs.path() + QStringLiteral("/") + saved.front())
                    .startsWith(QByteArray("{\\rtf1")));
        QVERIFY(readAll(logs.path() + QStringLiteral("/") + saved.front())
                    .contains(QByteArray("Probelauf beendet")));

        window.click(QStringLiteral("RahmenPanel13"));
        QVERIFY(inFront(window, QStringLiteral("RahmenPanel_Setup_Advanced")));
        // Closing the trial's log leads back to the settings, and while those are open START
        // remains disabled. Only closing them with the next click makes the real run possible.
        QVERIFY(!window.find(QStringLiteral("RahmenPanel_StartBackup"))->isEnabled());
        window.click(QStringLiteral("RahmenPanel17"));
        QVERIFY(window.find(QStringLiteral("RahmenPanel_StartBackup"))->isEnabled());
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        QCOMPARE(filesBelow(target).size(), 6);
        QVERIFY(statusText(window).contains(QStringLiteral("Kopiert [erfolgreich] \t\t\t [ 6 ]")));

        // Over the backup just made, with one file more, it shows that one
        // copy and changes nothing there, not even a folder's time.
        window.click(QStringLiteral("RahmenPanel13"));
        QFile added(source + QStringLiteral("/neu.txt"));
        // The size of the write is checked together with the opening, because an empty or absent
        // file would make the expected count of 1 meaningless.
        QVERIFY(added.open(QIODevice::WriteOnly) && added.write("neu") == 3);
        added.close();
        // Taken after the real run and directly before the trial, so a difference can only come
        // from the trial. Folders are in the list as well, and their times change as soon as an
        // entry is created or removed in them.
        const QStringList before = entriesWithTimes(target);
        window.click(QStringLiteral("RahmenPanel16"));
        window.click(QStringLiteral("Panel_TrialRun"));
        QCOMPARE(entriesWithTimes(target), before);
        // Only neu.txt is counted. The six files that are already in the target with the same
        // state are not announced again.
        QVERIFY(statusText(window).contains(QStringLiteral("Kopiert [erfolgreich] \t\t\t [ 1 ]")));
        QVERIFY(statusText(window).contains(QStringLiteral("Probelauf beendet")));
    }

    // Two runs in one window: what the first opened of the source is gone
    // before the second, which copies what is there now, whether the source
    // folder was renamed away and made anew, deleted and made anew, or its
    // drive taken off (which the window must not hold).
    void everyRunBacksUpWhatIsThereNow_data() {
        // The row says what happens to the source folder between the two runs. Everything else in
        // the test is the same for the three.
        QTest::addColumn<QString>("between");
        QTest::newRow("renamed") << QStringLiteral("renamed");
        QTest::newRow("deleted") << QStringLiteral("deleted");
        QTest::newRow("unmounted") << QStringLiteral("unmounted");
    }
    void everyRunBacksUpWhatIsThereNow() {
        QFETCH(QString, between);
        QTemporaryDir tree;
        const QString source = tree.path() + QStringLiteral("/quelle");
        const QString target = tree.path() + QStringLiteral("/ziel");
        // Both folders have to exist even when drives are mounted, since they serve as the mount
        // points.
        QVERIFY(QDir().mkpath(source) && QDir().mkpath(target));
        const bool mounted = between == QStringLiteral("unmounted");
        // With no flags the call fails while a file or folder on the drive is still open. The test
        // uses just that to find out whether a run has let go of everything.
        const auto unmount = [](const QString& folder, int flags = 0) {
            return ::umount2(folder.toUtf8().constData(), flags) == 0;
        };
        const auto mount = [](const QString& folder) {
            return ::mount("tmpfs", folder.toUtf8().constData(), "tmpfs", 0, "size=1m") == 0;
        };
        // Mounts can lie on top of each other, so each loop goes on until no further one comes
        // off. MNT_DETACH also works on a busy drive. The guard is declared after `tree` and
        // before the window, so it runs once the window is gone and before the temporary folder is
        // deleted.
        const auto cleanUp = qScopeGuard([&] {
            while (mounted && unmount(source, MNT_DETACH)) {
            }
            while (mounted && unmount(target, MNT_DETACH)) {
            }
        });
        if (mounted) {
            // Only the row with drives is skipped without root; the two others run for any user.
            if (::geteuid() != 0) QSKIP("skipped: mounting a drive needs root");
            QVERIFY(mount(source) && mount(target));
        }
        const auto writeVersion = [&](const QByteArray& content, std::int64_t seconds) {
            QFile file(source + QStringLiteral("/a.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
            // Fixed dates replace the time of writing. The two versions lie 100,000,000 seconds
            // apart, so the newer one is recognised however quickly the runs follow each other.
            // Both contents are three bytes long, so the size gives no hint.
            const timespec times[2] = {{seconds, 0}, {seconds, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, file.fileName().toUtf8().constData(), times, 0), 0);
        };
        // The copy's place mirrors the source's absolute path.
        const QString copy = target + source + QStringLiteral("/a.txt");
        writeVersion("alt", 1500000000);
        WindowFixture window;
        window.form->show();
        window.prepareJob(source, target);
        for (const char* box : {"CheckBox_CheckFileTimeDate", "CheckBox_Log_FileNames",
                                "CheckBox_Log_Hints", "CheckBox_Log_Errors"}) {
            window.find<QCheckBox>(QLatin1String(box))->setChecked(true);
        }
        window.find<RadioGroup>(QStringLiteral("RadioGroup_FileHandling"))->setItemIndex(2);
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        window.click(QStringLiteral("RahmenPanel13"));
        // Establishes the starting point: without the old copy in place, finding "neu" at the end
        // would not show that the second run did anything more than the first.
        QCOMPARE(readAll(copy), QByteArray("alt"));

        if (between == QStringLiteral("renamed")) {
            // The old folder lives on under another name with "alt" inside. A run that still held
            // it open would go on reading from there instead of from the new folder at the same
            // path.
            QVERIFY(QDir().rename(source, tree.path() + QStringLiteral("/quelle.alt")));
        } else if (between == QStringLiteral("deleted")) {
            QVERIFY(QDir(source).removeRecursively());
        } else {
            // Both drives are released before either result is checked, so a busy source does not
            // keep the target from being tried.
            const bool sourceFree = unmount(source);
            const bool targetFree = unmount(target);
            if (!sourceFree) unmount(target);
            QVERIFY2(sourceFree && targetFree, "a drive of the last run is still held");
            // A new tmpfs is empty, so after this neither the old source file nor the first copy
            // exists at these paths.
            QVERIFY(mount(source) && mount(target));
        }
        // Needed after renaming and deleting; in the row with drives the mount point is already
        // there and the call changes nothing.
        QVERIFY(QDir().mkpath(source));
        writeVersion("neu", 1600000000);
        // The same window as before, so whatever it kept from the first run would take effect
        // here.
        window.click(QStringLiteral("RahmenPanel_StartBackup"));

        const QString log = statusText(window);
        QVERIFY2(log.contains(QStringLiteral("]Kopiert [%1/a.txt]").arg(source)), qPrintable(log));
        QCOMPARE(readAll(copy), QByteArray("neu"));
        if (mounted) QVERIFY2(unmount(source) && unmount(target), "the last run holds a drive");
    }

    // A target below a file, and one on a drive that is not plugged in.
    void endsEarlyWhenTheTargetCannotBeMade_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        // This target is relative because the temporary tree does not exist yet when the rows are
        // built. The test function completes it.
        QTest::newRow("below a file") << QStringLiteral("datei/ziel")
                                      << QStringLiteral("Fehler! -> Erstelle Zielverzeichnis");
        // The process number makes the folder name one that will not exist below /media, so the
        // path looks like a removable drive that is not there.
        QTest::newRow("unplugged drive") << QStringLiteral("/media/halvaro-test-%1/STICK/ziel")
                                                .arg(QCoreApplication::applicationPid())
                                         << QStringLiteral("nicht angeschlossen");
    }

    void endsEarlyWhenTheTargetCannotBeMade() {
        QFETCH(QString, target);
        QFETCH(QString, message);
        WindowFixture window;
        window.form->show();
        QTemporaryDir tree;
        writeSourceTree(tree.path() + QStringLiteral("/quelle"), 2);
        // A regular file stands where the path "datei/ziel" needs a folder, so creating the target
        // fails for every user, root included.
        QFile blocker(tree.path() + QStringLiteral("/datei"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        if (!target.startsWith(QLatin1Char('/'))) target = tree.path() + QLatin1Char('/') + target;
        window.prepareJob(tree.path() + QStringLiteral("/quelle"), target);
        // The log before the click is kept for comparison: a run that ends this early may add
        // nothing to it.
        const QString before = statusText(window);

        window.click(QStringLiteral("RahmenPanel_StartBackup"));

        // One message, and the window then returns to its idle state: main panel in front, START,
        // the main panel and the closing "X" usable again.
        QCOMPARE(window.dialogs.messages.size(), 1);
        QVERIFY2(window.dialogs.messages[0].contains(message),
                 qPrintable(window.dialogs.messages[0]));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(statusText(window), before);
        QVERIFY(inFront(window, QStringLiteral("RahmenPanel_Main")));
        QVERIFY(window.find(QStringLiteral("RahmenPanel_StartBackup"))->isEnabled());
        QVERIFY(window.find(QStringLiteral("RahmenPanel_Main"))->isEnabled());
        QVERIFY(window.find(QStringLiteral("RahmenPanel7"))->isEnabled());
        QVERIFY(!window.form->backupRun().isRunning());
    }

    void asksAfterAFailedCopyWhenErrorsShowAtOnce() {
        WindowFixture window;
        window.form->show();
        QTemporaryDir tree;
        const QString source = tree.path() + QStringLiteral("/quelle");
        writeSourceTree(source, 2);
        // A named pipe matches the text mask but has no content that could be copied like a
        // file's. Unlike missing read permission, this makes the copy fail for root too.
        QVERIFY(::mkfifo(QFile::encodeName(source + QStringLiteral("/rohr.txt")).constData(),
                         0600) == 0);
        window.prepareJob(source, tree.path() + QStringLiteral("/ziel"));
        window.find<QCheckBox>(QStringLiteral("CheckBox_ShowErrors_Instantly"))->setChecked(true);

        window.click(QStringLiteral("RahmenPanel_StartBackup"));

        // One failure, one message. That both regular files arrive below shows that the run went
        // on after it.
        QCOMPARE(window.dialogs.messages.size(), 1);
        QVERIFY(window.dialogs.messages[0].contains(QStringLiteral("rohr.txt")));
        QCOMPARE(filesBelow(tree.path() + QStringLiteral("/ziel")).size(), 2);
        QVERIFY(inFront(window, QStringLiteral("RahmenPanel_Status")));
    }

    // While the run processes events: "L", the status panel's "X" (which
    // enables START), START itself and finally STOPP.
    void stopsARunAndIgnoresStartMeanwhile() {
        WindowFixture window;
        window.form->show();
        QTemporaryDir tree;
        // Enough files that many are left when the timer acts at the 20th.
        writeSourceTree(tree.path() + QStringLiteral("/quelle"), 300);
        window.prepareJob(tree.path() + QStringLiteral("/quelle"),
                          tree.path() + QStringLiteral("/ziel"));
        window.find<QCheckBox>(QStringLiteral("CheckBox_ShowProgress_Live"))->setChecked(true);

        auto* progress = window.find<QProgressBar>(QStringLiteral("ProgressBar1"));
        bool pressed = false;
        bool startEnabledDuringRun = false;
        bool openAfterClose = false;
        QTimer clicker;
        // The timer keeps firing, and the clicks inside may themselves process events. `pressed`
        // is therefore set before the first of them, so that the sequence takes place only once.
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (pressed || progress->value() < 20) {
                return;
            }
            pressed = true;
            window.click(QStringLiteral("RahmenPanel_ShowLog"));
            window.click(QStringLiteral("RahmenPanel13"));
            // Read in between, because this is the condition that makes the next click meaningful:
            // START is enabled again although the run is still going on.
            startEnabledDuringRun =
                window.find(QStringLiteral("RahmenPanel_StartBackup"))->isEnabled();
            window.click(QStringLiteral("RahmenPanel_StartBackup"));
            window.form->close();  // the window stays while the run works in it
            openAfterClose = window.form->isVisible();
            window.click(QStringLiteral("Panel_StoppBackup"));
        });
        // An interval of 0 fires on each pass of the event loop, including those the run makes
        // itself. It has to start before the click on START, which does not return until the run
        // is over.
        clicker.start(0);
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        clicker.stop();

        // Without this check the test would say nothing if the run had ended before the timer saw
        // the 20th file.
        QVERIFY(pressed);
        QVERIFY(startEnabledDuringRun);
        QVERIFY(openAfterClose);
        const QString log = statusText(window);
        // A second run started from within the first would have written a second "Log Start [".
        QCOMPARE(log.count(QStringLiteral("Log Start [")), 1);
        QVERIFY(log.contains(QStringLiteral("durch einen Benutzer abgebrochen!")));
        const qsizetype copied = filesBelow(tree.path() + QStringLiteral("/ziel")).size();
        // At least 20, because the timer waited for that progress, and fewer than 300, because
        // STOPP took effect before the end.
        QVERIFY2(copied >= 20 && copied < 300, qPrintable(QString::number(copied)));
        QVERIFY(!window.form->backupRun().isRunning());
    }

    // A trial shows its progress as a trial and stops at STOPP as a run
    // does, with its report, having made nothing.
    void stopsATrialShownAsSuch() {
        WindowFixture window;
        window.form->show();
        QTemporaryDir tree;
        const QString target = tree.path() + QStringLiteral("/ziel");
        writeSourceTree(tree.path() + QStringLiteral("/quelle"), 300);
        window.prepareJob(tree.path() + QStringLiteral("/quelle"), target);
        window.find<QCheckBox>(QStringLiteral("CheckBox_ShowProgress_Live"))->setChecked(true);

        auto* progress = window.find<QProgressBar>(QStringLiteral("ProgressBar1"));
        QString caption;
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            // The caption doubles as the mark that STOPP was pressed: once it is filled, later
            // ticks do nothing.
            if (!caption.isEmpty() || progress->value() < 20) return;
            caption = window.find<QLabel>(QStringLiteral("RahmenPanel_PleaseWait_Status"))->text();
            window.click(QStringLiteral("Panel_StoppBackup"));
        });
        clicker.start(0);
        window.click(QStringLiteral("RahmenPanel16"));
        window.click(QStringLiteral("Panel_TrialRun"));
        clicker.stop();

        QVERIFY2(caption.startsWith(QStringLiteral("Probelauf - Bitte warten.. (")),
                 qPrintable(caption));
        const QString log = statusText(window);
        QVERIFY(log.contains(QStringLiteral("durch einen Benutzer abgebrochen!")));
        QVERIFY(log.contains(QStringLiteral("Probelauf beendet")));
        // The full count would mean that the trial went through all files before it noticed STOPP.
        QVERIFY(!log.contains(QStringLiteral("Kopiert [erfolgreich] \t\t\t [ 300 ]")));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!window.form->backupRun().isRunning());
    }

    // A run that reports every file (live progress) is shown, and takes the
    // window's events, at most once per display interval on the clock.
    void showsTheRunAtTheDisplaysPace() {
        WindowFixture window;
        window.form->show();
        QTemporaryDir tree;
        writeSourceTree(tree.path() + QStringLiteral("/quelle"), 2000);
        window.prepareJob(tree.path() + QStringLiteral("/quelle"),
                          tree.path() + QStringLiteral("/ziel"));
        window.find<QCheckBox>(QStringLiteral("CheckBox_ShowProgress_Live"))->setChecked(true);
        auto* progress = window.find<QProgressBar>(QStringLiteral("ProgressBar1"));
        std::vector<std::int64_t> shownAt;
        // Notes the time on the fixture's clock for each visible change of the bar. Zero is left
        // out, as it marks the reset at the start and not a file.
        QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) {
            if (value > 0) shownAt.push_back(window.clock->monotonic);
        });
        int eventRounds = 0;
        QTimer counter;
        // A zero timer fires at most once for each pass of the event loop, so the counter gives
        // the number of times the run let the window take events.
        QObject::connect(&counter, &QTimer::timeout, [&] { ++eventRounds; });
        counter.start(0);
        const std::int64_t begin = window.clock->monotonic;
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        counter.stop();
        // Whole intervals that passed on the fixture's clock. Since both sides of the comparison
        // use this clock, the speed of the machine does not matter.
        const std::int64_t intervals =
            (window.clock->monotonic - begin) / halvaro::run::kDisplayInterval;

        QCOMPARE(filesBelow(tree.path() + QStringLiteral("/ziel")).size(), 2000);
        // The loop below would pass without checking anything if the bar had moved once or never.
        QVERIFY2(shownAt.size() > 10, qPrintable(QString::number(shownAt.size())));
        for (std::size_t n = 1; n < shownAt.size(); ++n) {
            QVERIFY(shownAt[n] - shownAt[n - 1] >= halvaro::run::kDisplayInterval);
        }
        // Five rounds are allowed on top for events taken outside the regular display, for
        // instance at the start and the end. With 40 intervals, 45 rounds would pass and 46 would
        // fail, far below one round for each of the 2000 files.
        QVERIFY2(eventRounds <= intervals + 5,
                 qPrintable(
                     QStringLiteral("%1 rounds in %2 intervals").arg(eventRounds).arg(intervals)));
    }

    // STOPP while a long file is copied acts at once: the file's next piece
    // is never written, the older copy stays as it was and no temporary is
    // left beside it. The file has a few pieces (the kernel's copy takes 4 MiB
    // at a time), each looked at on the test's clock.
    void stopsDuringALongFile() {
        WindowFixture window;
        window.form->show();
        window.clock->monotonicStep = 50'000'000;  // 50 ms a reading: every piece is looked at
        QTemporaryDir tree;
        const QString source = tree.path() + QStringLiteral("/quelle");
        const QString target = tree.path() + QStringLiteral("/ziel");
        // The target mirrors the absolute path of the source. The older copy has to lie exactly
        // there for the run to meet it.
        const QString targetFolder = target + source;
        QVERIFY(QDir().mkpath(source));
        QVERIFY(QDir().mkpath(targetFolder));
        {
            // The block closes both files at its end, so their content is written out before the
            // run reads it.
            QFile big(source + QStringLiteral("/gross.txt"));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QByteArray block(1 << 20, 'x');
            // Sixteen blocks of 1 MiB give the "16 MiB" that the label must show as the total.
            for (int n = 0; n < 16; ++n) {
                block[0] = static_cast<char>(n);
                QCOMPARE(big.write(block), block.size());
            }
            QFile older(targetFolder + QStringLiteral("/gross.txt"));
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("alte Kopie");
        }
        window.prepareJob(source, target);
        window.find<RadioGroup>(QStringLiteral("RadioGroup_FileHandling"))->setItemIndex(2);

        auto* bytes = window.find<QLabel>(QStringLiteral("Panel_PleaseWait_Bytes"));
        QString bytesShown;
        QStringList shownAfterStopp;
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            // A filled `bytesShown` means that STOPP was pressed. From then on each tick only
            // records what the label shows, as evidence of whether copying went on.
            if (!bytesShown.isEmpty()) {
                shownAfterStopp << bytes->text();
                return;
            }
            if (bytes->text().isEmpty()) {
                return;
            }
            // Stored before the click, since handling STOPP may change or clear the label.
            bytesShown = bytes->text();
            window.click(QStringLiteral("Panel_StoppBackup"));
        });
        clicker.start(0);
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        clicker.stop();

        // The text has to name the total but must not begin with "16 ", which would mean that the
        // whole file was already copied when STOPP came.
        QVERIFY2(bytesShown.contains(QStringLiteral(" von 16 MiB")) &&
                     !bytesShown.startsWith(QStringLiteral("16 ")),
                 qPrintable(bytesShown));
        // After STOPP the label may keep its value or be cleared. A higher number would be a
        // further piece that was written.
        for (const QString& shown : shownAfterStopp) {
            QVERIFY2(shown == bytesShown || shown.isEmpty(),
                     qPrintable(shown + QStringLiteral(" after ") + bytesShown));
        }
        QVERIFY(statusText(window).contains(QStringLiteral(
            "Die Kopieraktion wurde bei Datei Nr. 1 durch einen Benutzer abgebrochen!")));
        QFile older(targetFolder + QStringLiteral("/gross.txt"));
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("alte Kopie"));
        // Hidden and system entries are listed too, so a temporary file whose name begins with a
        // dot would be found.
        QCOMPARE(QDir(targetFolder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("gross.txt")});
        QVERIFY(bytes->text().isEmpty());
        QVERIFY(!window.form->backupRun().isRunning());
    }

    // STOPP while the search is still on its way: the search ends there, and
    // the report shows the stop without a file copied.
    void stopsALongSearch() {
        WindowFixture window;
        window.form->show();
        QTemporaryDir tree;
        const QString source = tree.path() + QStringLiteral("/quelle");
        writeSourceTree(source, 2);
        // Each round creates two folders, so with "ordner" itself the search has 4001 to walk
        // through, while only two files match. That gives the timer time to act before the first
        // copy.
        for (int n = 0; n < 2000; ++n) {
            QDir().mkpath(source + QStringLiteral("/ordner/%1/tiefer").arg(n));
        }
        window.prepareJob(source, tree.path() + QStringLiteral("/ziel"));

        auto* status = window.find<QLabel>(QStringLiteral("RahmenPanel_PleaseWait_Status"));
        bool pressedWhileSearching = false;
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            // The caption tells the phases apart. Without this condition the click could fall into
            // the copying and test something else.
            if (pressedWhileSearching ||
                status->text() != QStringLiteral("Suchen - Bitte warten..")) {
                return;
            }
            pressedWhileSearching = true;
            window.click(QStringLiteral("Panel_StoppBackup"));
        });
        clicker.start(0);
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        clicker.stop();

        QVERIFY(pressedWhileSearching);
        const QString log = statusText(window);
        // The report names the file at which the run stood, not the number copied: it says 1
        // although the target holds no file.
        QVERIFY(log.contains(QStringLiteral(
            "Die Kopieraktion wurde bei Datei Nr. 1 durch einen Benutzer abgebrochen!")));
        QVERIFY(log.contains(QStringLiteral("Log End [")));
        QCOMPARE(filesBelow(tree.path() + QStringLiteral("/ziel")).size(), 0);
        QVERIFY(!window.form->backupRun().isRunning());
    }

    void pausesAndResumesARun() {
        WindowFixture window;
        window.form->show();
        QTemporaryDir tree;
        writeSourceTree(tree.path() + QStringLiteral("/quelle"), 200);
        window.prepareJob(tree.path() + QStringLiteral("/quelle"),
                          tree.path() + QStringLiteral("/ziel"));
        window.find<QCheckBox>(QStringLiteral("CheckBox_ShowProgress_Live"))->setChecked(true);

        auto* progress = window.find<QProgressBar>(QStringLiteral("ProgressBar1"));
        auto* pause = window.find<QLabel>(QStringLiteral("Panel_PauseBackup"));
        auto* bar = window.find<QProgressBar>(QStringLiteral("ProgressBar_PauseBackup"));
        // 0 while the run works, 1 while it is paused, 2 once it has been told to go on. The
        // handler is called at any moment, so it needs this to know what to do.
        int step = 0;
        bool stoppHiddenWhilePaused = false;
        QImage barBefore;
        QDeadlineTimer barDeadline;
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (step == 0) {
                // Pressed while files are left: a pause asked for at the last file has
                // nothing left to wait before.
                if (progress->value() < 10) return;
                window.click(QStringLiteral("Panel_PauseBackup"));
                // Read right after the click, while the run is paused: STOPP is hidden, the label
                // offers to continue and the marquee bar is shown.
                stoppHiddenWhilePaused =
                    !window.find(QStringLiteral("Panel_StoppBackup"))->isVisible() &&
                    pause->text() == QStringLiteral("Fortsetzen") && bar->isVisible();
                barBefore = bar->grab().toImage();
                step = 1;
                barDeadline.setRemainingTime(1000);  // a marquee runs at once
                // Restarts the same timer with 20 ms, so each later tick compares a new picture of
                // the bar after a pause instead of grabbing without rest.
                clicker.start(20);                   // until the marquee moves
            } else if (step == 1) {
                // Movement is judged by the picture, because a marquee bar has no changing value
                // to read.
                const bool moved = bar->grab().toImage() != barBefore;
                if (!moved && !barDeadline.hasExpired()) {
                    return;
                }
                step = 2;
                QVERIFY(moved);
                window.click(QStringLiteral("Panel_PauseBackup"));
            }
        });
        clicker.start(0);
        // Returns only after the timer has resumed the run, since during the pause the call waits
        // inside the run.
        window.click(QStringLiteral("RahmenPanel_StartBackup"));
        clicker.stop();

        QCOMPARE(step, 2);
        QVERIFY(stoppHiddenWhilePaused);
        QCOMPARE(pause->text(), QStringLiteral("PAUSE"));
        const QString log = statusText(window);
        QVERIFY(log.contains(QStringLiteral("Kaffepause eingelegt ..")));
        QVERIFY(log.contains(QStringLiteral(".. Kaffepause beendet :-)")));
        // The pause costs no file: what was left at the time of the click is copied afterwards.
        QCOMPARE(filesBelow(tree.path() + QStringLiteral("/ziel")).size(), 200);
    }

    void savesTheLogAsRtf() {
        WindowFixture window;
        QTemporaryDir logs;
        // The four answers are a folder, the same folder with a separator, blanks only and a
        // folder that does not exist. The first two have to give a file each, the other two a
        // message each.
        window.dialogs.folders = {logs.path(), logs.path() + QStringLiteral("/"),
                                  QStringLiteral("  "), logs.path() + QStringLiteral("/fehlt")};
        for (int n = 0; n < 4; ++n) {
            window.click(QStringLiteral("RahmenPanel14"));
            ++window.clock->local.millisecond;  // the file is named after the moment of saving
        }
        const QStringList saved =
            QDir(logs.path()).entryList({QStringLiteral("*.rtf")}, QDir::Files);
        // The milliseconds move on by one after each click, so the two saves are named 345 and
        // 346. With a clock that stood still they would have had the same name.
        QCOMPARE(saved, (QStringList{QStringLiteral("20170720_140312(345).rtf"),
                                     QStringLiteral("20170720_140312(346).rtf")}));
        QFile file(logs.path() + QStringLiteral("/") + saved.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray rtf = file.readAll();
        QVERIFY(rtf.startsWith("{\\rtf1"));
        QVERIFY(rtf.contains("Speicherzeit: "));
        QVERIFY(statusText(window).startsWith(QStringLiteral("Speicherzeit: ")));
        // Three stamps for two files: one of the two failed attempts also wrote its time into the
        // log.
        QCOMPARE(statusText(window).count(QStringLiteral("Speicherzeit: ")), 3);
        QCOMPARE(window.dialogs.messages.size(), 2);
        // The first message consists of the sentence alone, the second carries a further line
        // after it.
        QCOMPARE(window.dialogs.messages[0], QStringLiteral("Fehler beim Speichern vom Log."));
        QVERIFY(window.dialogs.messages[1].startsWith(
            QStringLiteral("Fehler beim Speichern vom Log.\n")));
    }

    void closingWithXWritesTheSettingsFile() {
        WindowFixture window;
        window.form->show();
        window.dialogs.texts = {QStringLiteral("/srv/ziel")};
        window.click(QStringLiteral("RahmenPanel8"), Qt::RightButton);
        // Saves while the window is open and reports success. The "X" afterwards closes the window
        // without a further question.
        window.click(QStringLiteral("RahmenPanel12"));
        QCOMPARE(window.dialogs.messages,
                 QStringList{QStringLiteral("Speichern der Einstellungen war erfolgreich.")});
        window.click(QStringLiteral("RahmenPanel7"));
        QVERIFY(!window.form->isVisible());
        QFile file(window.programDir.path() + QStringLiteral("/setup.qvs"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(content.contains("[Halvaro]"));
        // The typed path had no closing separator; it is written to the file in its completed
        // form.
        QVERIFY(content.contains("Panel_Path=/srv/ziel/"));

        // The next start reads it back.
        const halvaro::app::TForm1 next(halvaro::app::FormServices{
            *window.fileSystem, *window.collator, *window.clock, *window.random, window.dialogs,
            window.formatHost, window.jobPlace()});
        QCOMPARE(next.targetPath(), std::string("/srv/ziel/"));
    }

    // Linux paths are bytes: a root, a target and a folder entry that are no
    // UTF-8 come back from "X" exactly as they were read, while a switch the
    // user changed is saved with them.
    void keepsPathsThatAreNoUtf8ByteForByte() {
        WindowFixture window;
        // In UTF-8 the byte E4 needs continuation bytes after it, and FF never occurs at all. A
        // detour through QString would replace such bytes, so the expected lines are kept as byte
        // arrays throughout.
        const QByteArray target = "Panel_Path=/srv/Sicherung \xE4\xFC/";
        const QByteArray root = "Edit_SetRoot=/home/j\xFCrgen/\xFF\xFE/";
        const QByteArray entry = "0=\"/daten/caf\xE9/\"";
        QFile file(window.programDir.path() + QStringLiteral("/setup.qvs"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The three leading bytes are the UTF-8 byte order mark, which must not keep the first
        // section from being recognised.
        file.write("\xEF\xBB\xBF[Halvaro]\n" + target + "\n" + root +
                   "\nCheckBox_Log_Hints=0\n\n[CheckListBox_SourceDirs_Multi]\n" + entry +
                   "\nChecked_0=1\n");
        file.close();

        // The fixture built its own form before this file was written, so a new one is needed to
        // read it.
        auto form = std::make_unique<halvaro::app::TForm1>(halvaro::app::FormServices{
            *window.fileSystem, *window.collator, *window.clock, *window.random, window.dialogs,
            window.formatHost, window.jobPlace()});
        QCOMPARE(form->job().Edit_SetRoot, std::string("/home/j\xFCrgen/\xFF\xFE/"));
        QCOMPARE(form->targetPath(), std::string("/srv/Sicherung \xE4\xFC/"));
        // A real change to the job, which gives the save something to write.
        form->findChild<QCheckBox*>(QStringLiteral("CheckBox_Log_Hints"))->setChecked(true);
        QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("RahmenPanel18")),
                          Qt::LeftButton);  // root "...", cancelled: the root stays as it is
        // The closing "X", which writes the settings file.
        QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("RahmenPanel7")),
                          Qt::LeftButton);

        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines.contains(target));
        QVERIFY(lines.contains(root));
        QVERIFY(lines.contains(entry));
        // Proves that the file was written anew. Without it the three lines above would also be
        // found in a file that had not been touched.
        QVERIFY(lines.contains("CheckBox_Log_Hints=1"));
    }

    // "X" with a save that fails asks before the session's changes are lost;
    // START while the job runs elsewhere says so and runs nothing.
    void neverLosesTheJobWithoutAWord() {
        WindowFixture window;
        window.form->show();
        window.dialogs.texts = {QStringLiteral("/srv/neu")};
        window.click(QStringLiteral("RahmenPanel8"), Qt::RightButton);
        // A folder takes the place of the settings file. Writing a file under that name then fails
        // for root as well, which a read-only file would not ensure.
        QFile::remove(window.programDir.path() + QStringLiteral("/setup.qvs"));
        QVERIFY(QDir().mkdir(window.programDir.path() + QStringLiteral("/setup.qvs")));

        // No answer is queued, and the dialogs treat that as "Nein".
        window.click(QStringLiteral("RahmenPanel7"));  // "Nein": the window stays
        QCOMPARE(window.dialogs.questions.size(), 1);
        QVERIFY(window.dialogs.questions[0].startsWith(
            QStringLiteral("Die Einstellungen konnten nicht gespeichert werden")));
        QVERIFY(window.form->isVisible());
        // With "yes" queued, the same click closes the window, and the changes are given up
        // knowingly.
        window.dialogs.answers = {true};
        window.click(QStringLiteral("RahmenPanel7"));
        QVERIFY(!window.form->isVisible());

        WindowFixture busy;
        QTemporaryDir tree;
        writeSourceTree(tree.path() + QStringLiteral("/quelle"), 2);
        busy.prepareJob(tree.path() + QStringLiteral("/quelle"),
                        tree.path() + QStringLiteral("/ziel"));
        // Holds the lock of the job as a second program would, for as long as the pointer owns it.
        std::unique_ptr<halvaro::fs::FileLock> elsewhere;
        QVERIFY(halvaro::settings::lockJob(*busy.fileSystem, busy.programFolder() + "setup.qvs",
                                           elsewhere)
                    .ok());
        busy.click(QStringLiteral("RahmenPanel_StartBackup"));
        QCOMPARE(busy.dialogs.messages.size(), 1);
        QVERIFY(busy.dialogs.messages[0].startsWith(
            QStringLiteral("Diese Sicherung läuft gerade schon")));
        // The refusal comes before any preparation, so not even the target folder may exist.
        QVERIFY(!QDir(tree.path() + QStringLiteral("/ziel")).exists());
        // Releases the lock. The click after it shows that the refusal left the window able to run
        // the job.
        elsewhere.reset();
        busy.click(QStringLiteral("RahmenPanel_StartBackup"));
        QCOMPARE(filesBelow(tree.path() + QStringLiteral("/ziel")).size(), 2);
    }

    void switchesPanelsLayoutAndMovesTheWindow() {
        WindowFixture window;
        window.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));

        // The keyboard reaches a button panel: Space opens the settings.
        QWidget* settingsButton = window.find(QStringLiteral("RahmenPanel16"));
        // The key event goes to the panel with the focus set, in the way a user reaches it with
        // the keyboard.
        settingsButton->setFocus();
        QTest::keyClick(settingsButton, Qt::Key_Space);
        QVERIFY(window.find(QStringLiteral("RahmenPanel_Setup_Advanced"))->isVisible());
        QVERIFY(!window.find(QStringLiteral("RahmenPanel_StartBackup"))->isEnabled());
        QCOMPARE(settingsButton->accessibleName(), QStringLiteral("Einstellungen"));

        // A right double click reveals the debug switch, a single right click hides it.
        QWidget* setup = window.find(QStringLiteral("RahmenPanel_Setup_Advanced"));
        auto* debug = window.find<QCheckBox>(QStringLiteral("CheckBox_Debug"));
        QTest::mouseDClick(setup, Qt::RightButton, {}, QPoint(300, 200));
        QVERIFY(debug->isVisible());
        QTest::mouseClick(setup, Qt::RightButton, {}, QPoint(300, 200));
        QVERIFY(!debug->isVisible());
        // Remembered before the debug view widens the window, to be compared after it has shrunk
        // again.
        const QPoint place = window.form->pos();
        debug->setChecked(true);
        QWidget* holder = window.find(QStringLiteral("RahmenPanel_Main_Holder"));
        // Twice the normal width of 481. The holder always gets the full width, while the window
        // itself may be limited by the screen.
        QCOMPARE(holder->width(), 962);
        // Where the screen is narrower, the window takes its width and scrolls.
        QCOMPARE(window.form->width(),
                 std::min(962, window.form->screen()->availableGeometry().width()));
        QCOMPARE(window.find(QStringLiteral("RahmenPanel_StartBackup"))->x(), 896);
        QVERIFY(window.find(QStringLiteral("Memo_Debug"))->isVisible());
        debug->setChecked(false);
        QCOMPARE(holder->width(), 481);
        QCOMPARE(window.form->width(), 481);
        // It stays in place, but where the wide window had to move to stay on the work area.
        if (window.form->screen()->availableGeometry().width() >= place.x() + 962) {
            QCOMPARE(window.form->pos(), place);
        }

        window.click(QStringLiteral("RahmenPanel17"));
        QVERIFY(!setup->isVisible());

        // "Formatieren" warns first; its Cancel ends the step without a word.
        window.formatHost.okToWarning = false;
        window.click(QStringLiteral("Panel_FormatDrive"));
        QCOMPARE(window.formatHost.shown.size(), std::size_t{1});
        QVERIFY(window.find(QStringLiteral("RahmenPanel_StartBackup"))->isEnabled());

        // Dragging the free caption bar moves the window (by hand where the
        // system cannot); a drag from a caption button does not.
        QWidget* caption = window.find(QStringLiteral("RahmenPanel_Caption"));
        const QPoint start = window.form->pos();
        QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(200, 10));
        // Built by hand so that it carries the held left button in its state, which is how a drag
        // differs from a mere movement.
        QMouseEvent drag(QEvent::MouseMove, QPointF(230, 50),
                         caption->mapToGlobal(QPointF(230, 50)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(caption, &drag);
        QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(230, 50));
        // The window follows the pointer by the distance from the press: 230 - 200 = 30 to the
        // right and 50 - 10 = 40 down.
        QCOMPARE(window.form->pos(), start + QPoint(30, 40));

        QWidget* save = window.find(QStringLiteral("RahmenPanel12"));
        // The same gesture from a button in the caption: the pointer moves by 55 in both
        // directions, and the position has to stay as it is here.
        const QPoint before = window.form->pos();
        QTest::mousePress(save, Qt::LeftButton, {}, QPoint(5, 5));
        QMouseEvent dragFromButton(QEvent::MouseMove, QPointF(60, 60),
                                   save->mapToGlobal(QPointF(60, 60)), Qt::NoButton, Qt::LeftButton,
                                   Qt::NoModifier);
        QApplication::sendEvent(save, &dragFromButton);
        QTest::mouseRelease(save, Qt::LeftButton, {}, QPoint(60, 60));
        QCOMPARE(window.form->pos(), before);
    }
};

// Supplies main() with a QApplication, which widgets need. The include after it brings in moc's
// output for the Q_OBJECT class, as that class is declared in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
