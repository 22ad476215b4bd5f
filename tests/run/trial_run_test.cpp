// A trial takes every decision the backup then takes and writes nothing: for
// a table of jobs, its lines of the files, less the trial's marks, are those
// of the backup run right after it, the names it gives the copies are where
// the backup puts them, and the target tree, with its times, is the same
// before and after the trial.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "backup_run_fixture.h"
#include "run/trial_lines.h"
#include "support/drive_image.h"
#include "support/without_access_override.h"

namespace halvaro::run {
namespace {

namespace stdfs = std::filesystem;

constexpr std::int64_t kSourceSeconds = 1500000000;
// A time long past, given to every folder of the target before the trial.
constexpr timespec kLongAgo{1000000000, 0};

// What stands at one place of a tree, as lstat and the content show it.
struct Entry {
    unsigned mode = 0;  // type and permission bits
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    std::string content;  // a file's bytes, a link's target
    friend bool operator==(const Entry&, const Entry&) = default;
};
using Tree = std::map<std::string, Entry>;

Entry entryAt(const stdfs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    Entry entry{st.st_mode, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, {}};
    if (S_ISREG(st.st_mode)) entry.content = test::readFile(path);
    if (S_ISLNK(st.st_mode)) entry.content = stdfs::read_symlink(path);
    return entry;
}

// Every entry at and below `root`, by its path relative to it, links not followed.
Tree treeOf(const std::string& root) {
    Tree tree{{".", entryAt(root)}};
    for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
        tree[stdfs::relative(entry.path(), root)] = entryAt(entry.path());
    }
    return tree;
}

// Gives every folder below `root` a time long past, and `root` too unless it
// is the top of a FAT drive, which holds none: an entry made or removed in one
// then shows. (The files' times, set by the job, lie in the past already.)
void ageFolders(const std::string& root, bool withRoot) {
    const timespec times[2] = {kLongAgo, kLongAgo};
    for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
        if (entry.is_directory() && !entry.is_symlink()) {
            ::utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
        }
    }
    if (withRoot) ::utimensat(AT_FDCWD, root.c_str(), times, 0);
}

// The folders and the job of one case. The source folder is searched with its
// subfolders and cut as the root, unless a job says otherwise.
struct Place {
    test::TempDir source;
    test::TempDir target;
    test::TempDir state;
    std::optional<test::DriveImage> drive;
    settings::TBackupSettings settings;
    // Folders made immutable, freed again when the place goes.
    std::vector<std::string> immutable;

    Place() {
        settings.Panel_Path = target / "Sicherung";
        settings.CheckBox_TimeFolder = false;
        settings.Edit_SetRoot = source.path();
        settings.CheckBox_Log_FileNames = true;
        settings.CheckBox_Log_Hints = true;
        settings.CheckBox_Log_Errors = true;
        settings.CheckListBox_FileExt = {{"* (alle)", true}};
        settings.CheckListBox_SourceDirs_Multi = {{source.path() + "/", true}};
    }
    ~Place() {
        for (const std::string& folder : immutable) {
            // A folder left immutable would keep the test's folder from going.
            if (std::system(("chattr -i '" + folder + "'").c_str()) != 0) ADD_FAILURE() << folder;
        }
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    // The top of the target's tree: the target's folder, or its drive.
    std::string top() const { return drive ? drive->mountPoint() : target.path(); }

    std::string writeSource(const std::string& name, const std::string& content,
                            std::int64_t seconds = kSourceSeconds) {
        return dated(source.writeFile(name, content), seconds);
    }
    // Where the backup puts source file `name`.
    std::string inTarget(const std::string& name) const {
        std::string place = settings.Panel_Path + "/";
        if (settings.CheckBox_TimeFolder) place += "2017_07_20/";
        if (settings.Edit_SetRoot != source.path()) place += source.path().substr(1) + "/";
        return place + name;
    }
    std::string writeTarget(const std::string& name, const std::string& content,
                            std::int64_t seconds) {
        const std::string path = inTarget(name);
        stdfs::create_directories(stdfs::path(path).parent_path());
        std::ofstream(path) << content;
        return dated(path, seconds);
    }
    static std::string dated(const std::string& path, std::int64_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }
};

struct Job {
    const char* name;
    std::function<void(Place&)> setUp;
    // What the trial counts: processed, copied, skipped, same date, in use, failed.
    RunCounters expected;
    std::optional<fs::FileSystemKind> drive = std::nullopt;
    // Only root can set the job up (an immutable folder).
    bool asRoot = false;
};

void rule(Place& place, int item, bool checkDate = false) {
    place.settings.RadioGroup_FileHandling = item;
    place.settings.CheckBox_CheckFileTimeDate = checkDate;
}

// Two files the backup had, one unchanged, one older there.
void unchangedAndOlder(Place& place) {
    place.writeSource("a.txt", "neu");
    place.writeSource("b.txt", "gleich");
    place.writeTarget("b.txt", "gleich", kSourceSeconds);
    place.writeSource("tief/c.txt", "neuer");
    place.writeTarget("tief/c.txt", "alt", kSourceSeconds - 7200);
}

// Two source files that the root's text, cut from both folders, sends to one target name.
void twoFilesOneTarget(Place& place) {
    place.settings.Edit_SetRoot = "Projekte";
    place.writeSource("Projekte/x.txt", "aus Projekte");
    place.writeSource("x.txt", "von oben");
}

// A file whose name differs from another one's only in case, beside one the
// drive cannot hold, one it cannot take for its size, and one of an earlier
// backup.
void twinsOnTheDrive(Place& place) {
    place.writeSource("Brief.txt", "gross");
    place.writeSource("brief.txt", "klein");
    place.writeSource("neu.txt", "neu");
    place.writeSource("a:b.txt", "Doppelpunkt");
    const std::string large = place.source / "gross.bin";
    std::ofstream(large).close();
    stdfs::resize_file(large, std::uint64_t{4} << 30);
    place.writeTarget("Brief.txt", "vom letzten Mal", kSourceSeconds - 7200);
}

const Job kJobs[] = {
    {"vorhandene Ziele überspringen",
     [](Place& p) {
         rule(p, 0);
         unchangedAndOlder(p);
     },
     {3, 1, 2, 0, 0, 0}},
    // The trial makes no copy to read back and no checksum list.
    {"Kopien prüfen an",
     [](Place& p) {
         rule(p, 0);
         p.settings.CheckBox_VerifyCopies = true;
         unchangedAndOlder(p);
     },
     {3, 1, 2, 0, 0, 0}},
    {"Kopie daneben, neben einer Kopie von früher",
     [](Place& p) {
         rule(p, 1);
         unchangedAndOlder(p);
         p.writeTarget("b - Kopie.txt", "früher", kSourceSeconds);
     },
     {3, 3, 0, 0, 0, 0}},
    {"immer überschreiben",
     [](Place& p) {
         rule(p, 2);
         unchangedAndOlder(p);
     },
     {3, 3, 0, 0, 0, 0}},
    {"Datum prüfen, sonst überspringen",
     [](Place& p) {
         rule(p, 0, true);
         unchangedAndOlder(p);
     },
     {3, 1, 1, 1, 0, 0}},
    {"Datum prüfen, sonst daneben",
     [](Place& p) {
         rule(p, 1, true);
         unchangedAndOlder(p);
     },
     {3, 2, 0, 1, 0, 0}},
    {"Datumsordner an, der Ordner des Tages vorhanden",
     [](Place& p) {
         p.settings.CheckBox_TimeFolder = true;
         rule(p, 0, true);
         unchangedAndOlder(p);
     },
     {3, 1, 1, 1, 0, 0}},
    {"Datumsordner an, der Ordner des Tages fehlt noch",
     [](Place& p) {
         p.settings.CheckBox_TimeFolder = true;
         rule(p, 0, true);
         p.writeSource("a.txt", "a");
         p.writeSource("tief/b.txt", "b");
         std::ofstream(p.target.makeDir("Sicherung/2017_07_19") + "/a.txt") << "a";
     },
     {2, 2, 0, 0, 0, 0}},
    {"ohne Root, der ganze Pfad gespiegelt",
     [](Place& p) {
         p.settings.Edit_SetRoot.clear();
         rule(p, 0, true);
         unchangedAndOlder(p);
     },
     {3, 1, 1, 1, 0, 0}},
    {"Root-Schnitt, zwei Dateien an einem Ziel, überspringen",
     [](Place& p) {
         rule(p, 0);
         twoFilesOneTarget(p);
     },
     {2, 1, 1, 0, 0, 0}},
    {"Root-Schnitt, zwei Dateien an einem Ziel, daneben",
     [](Place& p) {
         rule(p, 1);
         twoFilesOneTarget(p);
     },
     {2, 2, 0, 0, 0, 0}},
    {"Root-Schnitt, zwei Dateien an einem Ziel, überschreiben mit Datumsprüfung",
     [](Place& p) {
         rule(p, 2, true);
         twoFilesOneTarget(p);
     },
     {2, 1, 0, 1, 0, 0}},
    {"Zielordner fehlt noch",
     [](Place& p) {
         p.settings.Panel_Path = p.target / "neu/Sicherung";
         rule(p, 0, true);
         p.writeSource("a.txt", "a");
         p.writeSource("tief/tiefer/c.txt", "c");
     },
     {2, 2, 0, 0, 0, 0}},
    {"Zielordner fehlt noch, Datumsordner an",
     [](Place& p) {
         p.settings.Panel_Path = p.target / "neu";
         p.settings.CheckBox_TimeFolder = true;
         p.writeSource("a.txt", "a");
     },
     {1, 1, 0, 0, 0, 0}},
    {"Ausschlussordner",
     [](Place& p) {
         p.writeSource("a.txt", "a");
         p.writeSource("alt/b.txt", "b");
         p.settings.CheckListBox_SourceDirs_Exclude = {{p.source / "alt/", true}};
     },
     {1, 1, 0, 0, 0, 0}},
    {"Fehler an Quelle und Ziel, sofort anzeigen",
     [](Place& p) {
         p.settings.CheckBox_ShowErrors_Instantly = true;
         p.settings.CheckBox_FileIsInUse = true;
         p.writeSource("ok.txt", "ok");
         ::chmod(p.writeSource("gesperrt.txt", "nur lesen").c_str(), 0444);
         p.writeSource("ordner-am-ziel.txt", "x");
         stdfs::create_directories(p.inTarget("ordner-am-ziel.txt"));
         p.writeSource("datei/e.txt", "x");
         p.writeTarget("datei", "eine Datei, wo ein Ordner hin muss", kSourceSeconds);
         p.writeSource("verweis/f.txt", "x");
         stdfs::create_directories(p.inTarget("anderswo"));
         stdfs::create_directory_symlink("anderswo", p.inTarget("verweis"));
         ::mkfifo((p.source / "fifo").c_str(), 0644);
     },
     {6, 1, 0, 0, 1, 4}},
    {"Zielordner nicht beschreibbar",
     [](Place& p) {
         rule(p, 0);
         p.writeSource("a.txt", "neu");
         p.writeSource("b.txt", "da");
         p.writeTarget("b.txt", "da", kSourceSeconds);
         const std::string folder = p.settings.Panel_Path;
         if (std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) == 0) {
             p.immutable.push_back(folder);
         }
     },
     {2, 0, 1, 0, 0, 1},
     std::nullopt,
     true},
    {"Zielordner kann nicht angelegt werden",
     [](Place& p) {
         p.writeSource("a.txt", "a");
         std::ofstream(p.target / "datei") << "im Weg";
         p.settings.Panel_Path = p.target / "datei/Sicherung";
     },
     {}},
    {"Ziellaufwerk nicht angeschlossen",
     [](Place& p) {
         p.writeSource("a.txt", "a");
         p.settings.Panel_Path =
             "/media/halvaro-test-" + std::to_string(::getpid()) + "/STICK/Sicherung";
     },
     {}},
    {"FAT32: Zwillinge überspringen",
     [](Place& p) {
         rule(p, 0);
         twinsOnTheDrive(p);
     },
     {5, 1, 2, 0, 0, 2},
     fs::FileSystemKind::Fat32},
    {"FAT32: Zwillinge daneben",
     [](Place& p) {
         rule(p, 1);
         twinsOnTheDrive(p);
     },
     {5, 3, 0, 0, 0, 2},
     fs::FileSystemKind::Fat32},
    {"FAT32: Zwillinge überschreiben",
     [](Place& p) {
         rule(p, 2);
         twinsOnTheDrive(p);
     },
     {5, 3, 0, 0, 0, 2},
     fs::FileSystemKind::Fat32},
};

// Sets an environment variable until the object goes.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// What one START left.
struct Outcome {
    RunResult result;
    test::RecordingRunHost host;
};

// The lines of the files in `log`, without their time stamps, and for a
// trial without its marks; a trial's copies by source and the name it gives
// them go to `named`.
std::vector<std::string> decisions(const RunLog& log, bool trial,
                                   std::vector<std::pair<std::string, std::string>>* named) {
    std::vector<std::string> lines;
    for (const std::string_view line : log) {
        if (!line.starts_with(kShort)) continue;
        std::string text(line.substr(kShort.size()));
        if (trial) {
            EXPECT_TRUE(text.starts_with(kTrialMark)) << text;
            text.erase(0, std::string_view(kTrialMark).size());
            const std::string copied = "Kopiert [";
            if (const auto end = text.find(std::string("]") + kTrialTarget);
                text.starts_with(copied) && end != std::string::npos) {
                named->emplace_back(text.substr(copied.size(), end - copied.size()),
                                    text.substr(end + 1 + std::string_view(kTrialTarget).size()));
                text.erase(end + 1);
            }
        }
        lines.push_back(std::move(text));
    }
    return lines;
}

void PrintTo(const Job& job, std::ostream* out) { *out << job.name; }

class TrialAgainstBackup : public ::testing::TestWithParam<Job> {
protected:
    Outcome start(Place& place, RunKind kind) {
        Outcome outcome;
        BackupRun run{RunServices{*m_fileSystem, *m_collator, m_clock, m_random, outcome.host,
                                  "job-trial-test"}};
        outcome.result = run.RahmenPanel_StartBackupClick(place.settings, kind);
        return outcome;
    }

    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    std::unique_ptr<fs::Collator> m_collator = fs::makePlatformCollator();
    test::FakeClock m_clock;
    test::FakeRandom m_random;
};

TEST_P(TrialAgainstBackup, DecidesAsTheBackupAndWritesNothing) {
    const Job& job = GetParam();
    if (job.asRoot && !test::runsAsRoot()) GTEST_SKIP() << "skipped: the job needs root";
    Place place;
    if (job.drive) {
        place.drive.emplace(place.target.path(), *job.drive);
        if (!place.drive->error().empty()) GTEST_SKIP() << "skipped: " << place.drive->error();
        place.settings.Panel_Path = place.drive->mountPoint() + "/Sicherung";
    }
    job.setUp(place);
    // The user's state files: where a backup keeps its record of temporaries.
    const std::string stateFolder = place.state / "state";
    const ScopedEnvironment stateHome("XDG_STATE_HOME", stateFolder);
    ageFolders(place.top(), !job.drive);
    const Tree before = treeOf(place.top());

    const bool targetThere = stdfs::exists(place.settings.Panel_Path);

    const Outcome trial = start(place, RunKind::Trial);
    EXPECT_EQ(treeOf(place.top()), before);
    EXPECT_EQ(stdfs::exists(place.settings.Panel_Path), targetThere);
    EXPECT_FALSE(stdfs::exists(stateFolder));
    EXPECT_TRUE(trial.host.callsStartingWith("askAfterFailedCopy").empty());
    EXPECT_EQ(trial.result.counters, job.expected);

    const Outcome backup = start(place, RunKind::Backup);
    // Where the backup asked after a failed copy, the trial above only reported.
    if (place.settings.CheckBox_ShowErrors_Instantly && job.expected.ErrorCount > 0) {
        EXPECT_FALSE(backup.host.callsStartingWith("askAfterFailedCopy").empty());
    }
    EXPECT_EQ(trial.result.end, backup.result.end);
    // A trial reads nothing back: only the backup counts verified copies.
    RunCounters backupCounters = backup.result.counters;
    EXPECT_EQ(backupCounters.VerifiedCount,
              place.settings.CheckBox_VerifyCopies ? backupCounters.CopiedCount : 0);
    backupCounters.VerifiedCount = 0;
    EXPECT_EQ(trial.result.counters, backupCounters);
    EXPECT_EQ(trial.result.passedOverCount, backup.result.passedOverCount);
    EXPECT_EQ(trial.result.leftOutCount, backup.result.leftOutCount);
    EXPECT_EQ(trial.host.messages, backup.host.messages);
    std::vector<std::pair<std::string, std::string>> named;
    EXPECT_EQ(decisions(trial.result.log, true, &named),
              decisions(backup.result.log, false, nullptr));
    EXPECT_EQ(named.size(), static_cast<std::size_t>(job.expected.CopiedCount));
    for (const auto& [source, target] : named) {
        EXPECT_EQ(test::readFile(target), test::readFile(source)) << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, TrialAgainstBackup, ::testing::ValuesIn(kJobs),
                         [](const testing::TestParamInfo<Job>& job) {
                             std::string name;
                             for (const char c : std::string_view(job.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return std::to_string(job.index) + "_" + name;
                         });

class TrialRunTest : public BackupRunTest {
protected:
    RunResult trial() { return m_run.RahmenPanel_StartBackupClick(m_settings, RunKind::Trial); }
};

// The trial says so under its start and above its summary, and each line of
// a file is the backup's, with the name a copy would get; the report colours
// them as the backup's.
TEST_F(TrialRunTest, ExactLogOfASmallTrial) {
    m_settings.CheckBox_StatusColored = true;
    writeSource("a.txt", "A");
    ::chmod(writeSource("b.txt", "B").c_str(), 0444);
    m_settings.CheckBox_FileIsInUse = true;
    const RunResult result = trial();

    const RunLog expected{
        "",
        "Log Start [" + kT + "]",
        kTrialHeadLine,
        "",
        "Save_Path = " + m_dir.path() + "/dst/",
        "[Probelauf] Erstelle Save_Path",
        "",
        "Starte: Dateisuche [" + kT + "]",
        "Fertig: Dateisuche [" + kT + "]",
        "Anzahl gefundener Dateien: 2",
        "",
        "Starte Ausschlussliste [" + kT + "]",
        "Fertig: Ausschlussliste [" + kT + "]",
        "Anzahl ausgeschlossener Dateien: 0",
        "",
        kShort + "[Probelauf] Kopiert [" + source("a.txt") + "] -> " + target("a.txt"),
        kShort + "[Probelauf] [Datei gesperrt] [" + fs::SystemErrorText(EACCES) + "] " +
            source("b.txt"),
        "",
        kTrialCaption,
        "",
        "Fertig: \t\t\t\t [ 2 ] Dateien verarbeitet.",
        "Davon ..",
        "Kopiert [erfolgreich] \t\t\t [ 1 ]",
        "Übersprungen [erfolgreich] \t\t [ 0 ]",
        "[DateiDatum] (nicht kopierte Dateien): \t [ 0 ]",
        "[Datei gesperrt] (nicht kopierte Dateien): \t [ 1 ]",
        "Error [nicht kopierte Dateien]: \t\t [ 0 ]",
        " ",
        "Gesamt [nicht kopierte Dateien]: \t [ 1 ]",
        " ",
        " ",
        "Log End [" + kT + "]",
        " ",
        " ",
        aboutLines()[0],
        aboutLines()[1],
        aboutLines()[2],
        "",
        aboutLines()[3],
    };
    EXPECT_EQ(result.log, expected);
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_FALSE(stdfs::exists(m_dir / "dst"));
    ASSERT_TRUE(m_host.report);
    EXPECT_EQ(m_host.report->line(15).color, (Rgb{0, 128, 0}));
    EXPECT_EQ(m_host.report->line(16).color, (Rgb{0, 0, 255}));
    EXPECT_EQ(m_host.report->line(2).color, std::nullopt);
    EXPECT_EQ(m_host.callsStartingWith("status: Probelauf"),
              (std::vector<std::string>{"status: Probelauf - Bitte warten.. (0/2)",
                                        "status: Probelauf - Bitte warten.. (1/2)"}));
    EXPECT_TRUE(m_host.callsStartingWith("status: Kopieren").empty());
}

// PAUSE and STOPP act on a trial as on a backup.
TEST_F(TrialRunTest, PausesAndStopsAsABackup) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeSource(name, name);
    // PAUSE at the first file shown; once the pause is on, PAUSE and STOPP.
    int clicks = 0;
    m_host.onProcessEvents = [&](int) {
        if (clicks == 0 && !m_host.callsStartingWith("status: Probelauf").empty()) {
            m_run.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
            ++clicks;
        } else if (clicks == 1 && m_host.paused) {
            m_run.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
            m_run.Panel_PauseStoppBackupClick(PauseStopPanel::Stopp);
            ++clicks;
        }
    };
    const RunResult result = trial();
    EXPECT_EQ(result.end, RunEnd::Stopped);
    EXPECT_EQ(result.counters.ProcessedCount, 1);
    const std::vector<std::string> lines(result.log.begin(), result.log.end());
    for (const std::string& line :
         {kT + ": Kaffepause eingelegt ..",
          kT + ": Die Kopieraktion wurde bei Datei Nr. 2 durch einen Benutzer abgebrochen!"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_FALSE(stdfs::exists(m_dir / "dst"));
}

}  // namespace
}  // namespace halvaro::run
