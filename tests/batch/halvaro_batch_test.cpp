#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "batch/column_width.h"
#include "fs/file_system.h"
#include "run/checksum_list.h"
#include "settings/settings_file.h"
#include "support/drive_image.h"
#include "support/notification_server.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::batch {
namespace {

namespace stdfs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string batchProgram() { return std::string(HALVARO_BINARY_DIR) + "/src/batch/halvaro-batch"; }

// Runs the shell command `command`, catching its standard output and error.
Outcome runCommand(const test::TempDir& dir, const std::string& command) {
    const std::string errFile = dir / "stderr.txt";
    Outcome outcome;
    FILE* pipe = popen((command + " 2>'" + errFile + "' </dev/null").c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        outcome.out.append(buffer, got);
    }
    const int status = pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.err = test::readFile(errFile);
    return outcome;
}

// Runs halvaro-batch with `arguments` (already quoted for the shell).
Outcome runBatch(const test::TempDir& dir, const std::string& arguments) {
    return runCommand(dir, batchProgram() + " " + arguments);
}

// Every regular file below `root`, by relative path, with content and time.
std::map<std::string, std::pair<std::string, stdfs::file_time_type>> treeOf(
    const std::string& root) {
    std::map<std::string, std::pair<std::string, stdfs::file_time_type>> tree;
    for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            tree[stdfs::relative(entry.path(), root).string()] = {test::readFile(entry.path()),
                                                                  entry.last_write_time()};
        }
    }
    return tree;
}

class HalvaroBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A generated tree: nested folders, empty and binary files, names
        // with umlauts, blanks and brackets, and a hidden folder that is
        // never searched.
        std::mt19937 random(4711);
        for (int i = 0; i < 60; ++i) {
            std::string content(static_cast<std::size_t>(random() % 5000), '\0');
            for (char& c : content) c = static_cast<char>(random());
            const std::string folder =
                "src/ebene" + std::to_string(i % 3) + "/tief " + std::to_string(i % 4) + "/";
            m_dir.writeFile(folder + "datei_" + std::to_string(i) + (i % 2 ? ".bin" : ".txt"),
                            content);
        }
        m_dir.writeFile("src/leer.txt", "");
        m_dir.writeFile("src/Größe [1] {x}.doc", "Umlaute");
        m_dir.writeFile("src/.git/config", "nie kopiert");
        const auto past = stdfs::file_time_type::clock::now() - std::chrono::hours(30);
        stdfs::last_write_time(m_dir / "src/leer.txt", past);
        writeSettings(m_dir / "dst");
        // The job's state of the runs started here stays in the test's folder,
        // and no notification reaches the desktop of the user who runs the tests.
        ::setenv("XDG_STATE_HOME", (m_dir / "state").c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (m_dir / "kein-bus")).c_str(), 1);
    }

    // A job of the tree with target `target` and `rule` for existing targets.
    void writeSettings(const std::string& target, int rule = 0) {
        const std::string text =
            "; Von Hand geschrieben\n[Halvaro]\nRadioGroup_FileHandling=" + std::to_string(rule) +
            "\nPanel_Path=" + target +
            "\nCheckBox_TimeFolder=0\nCheckBox_Log_Errors=1\nEdit_SetRoot=" + (m_dir / "src") +
            "\n\n[CheckListBox_FileExt]\n0=\"*.* (alle)\"\nChecked_0=1\n"
            "[CheckListBox_SourceDirs_Multi]\n0=\"" +
            (m_dir / "src/") + "\"\nChecked_0=1\n";
        m_dir.writeFile("job.qvs", text);
    }

    std::string settingsArgument() const { return "--settings '" + (m_dir / "job.qvs") + "'"; }

    // Hands the test's folder to a plain user (nobody), who then reads the
    // source and writes the target and `home`; gives the shell command that
    // runs `program` as that user, with `home` as the home folder.
    std::string asPlainUser(const std::string& home, const std::string& program) const {
        for (const auto& entry : stdfs::recursive_directory_iterator(m_dir.path())) {
            EXPECT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        }
        EXPECT_EQ(::chown(m_dir.path().c_str(), 65534, 65534), 0);
        return "HOME='" + home + "' XDG_CONFIG_HOME= setpriv --reuid=65534 --regid=65534 " +
               "--clear-groups '" + program + "' ";
    }

    test::TempDir m_dir;
    std::function<void()> m_cleanup;
};

TEST_F(HalvaroBatchTest, FullCopyThenNoChangeRun) {
    const Outcome first = runBatch(m_dir, settingsArgument());
    ASSERT_EQ(first.exitCode, 0) << first.err << first.out;
    EXPECT_EQ(first.err, "");  // no terminal: no progress line
    EXPECT_NE(first.out.find("Kopiert [erfolgreich] \t\t\t [ 62 ]"), std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("Gesamtdauer ["), std::string::npos);
    auto source = treeOf(m_dir / "src");
    source.erase(".git/config");
    EXPECT_EQ(treeOf(m_dir / "dst"), source);

    const auto before = treeOf(m_dir / "dst");
    const Outcome second = runBatch(m_dir, settingsArgument());
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("Übersprungen [erfolgreich] \t\t [ 62 ]"), std::string::npos)
        << second.out;
    EXPECT_EQ(treeOf(m_dir / "dst"), before);
}

// The columns each line drawn in `shown` takes, between carriage returns.
std::vector<std::size_t> drawnWidths(const std::string& shown) {
    std::vector<std::size_t> widths;
    std::size_t from = 0;
    while ((from = shown.find('\r', from)) != std::string::npos) {
        const std::size_t to = std::min(shown.find('\r', from + 1), shown.find('\x1b', from + 1));
        widths.push_back(displayColumns(shown.substr(from + 1, to - from - 1)));
        from = to;
    }
    return widths;
}

TEST_F(HalvaroBatchTest, ProgressLineOnlyOnATerminal) {
    // Long names of wide characters, so that the line would not fit.
    m_dir.writeFile("src/写真/日本語のファイル名の写真/" + std::string(30, 'x') + ".txt", "z");
    const struct {
        const char* name;
        const char* term;
        bool controlSequences;
    } terminals[] = {
        {"xterm", "TERM=xterm", true},
        {"dumb", "TERM=dumb", false},
        {"no TERM", "-u TERM", false},
    };
    for (const auto& t : terminals) {
        SCOPED_TRACE(t.name);
        // `script` gives the runner a terminal of 40 columns; its log goes to a file.
        const Outcome outcome = runCommand(
            m_dir, "script -qec \"stty cols 40; env " + std::string(t.term) + " " + batchProgram() +
                       " " + settingsArgument() + " >'" + (m_dir / "log.txt") + "'\" /dev/null");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        // Cut at its front to fit.
        EXPECT_NE(outcome.out.find("\r...0/63)  Restzeit: 00:00:"), std::string::npos)
            << outcome.out;
        EXPECT_EQ(outcome.out.find('\x1b') != std::string::npos, t.controlSequences) << outcome.out;
        if (t.controlSequences) {
            EXPECT_EQ(outcome.out.substr(outcome.out.size() - 4), "\r\x1b[K");
        }
        for (const std::size_t width : drawnWidths(outcome.out)) EXPECT_LE(width, 39u);
        EXPECT_NE(test::readFile(m_dir / "log.txt").find("Log End ["), std::string::npos);
    }
}

TEST_F(HalvaroBatchTest, FailedFileGivesOneAndTheRestIsCopied) {
    ASSERT_EQ(::mkfifo((m_dir / "src/rohr.txt").c_str(), 0600), 0);
    const Outcome outcome = runBatch(m_dir, settingsArgument());
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_NE(outcome.out.find("Error [" + (m_dir / "src/rohr.txt") + "]"), std::string::npos)
        << outcome.out;
    EXPECT_EQ(test::readFile(m_dir / "dst/Größe [1] {x}.doc"), "Umlaute");
}

// A source folder that is not there (a drive not plugged in) is named, and
// the runner does not report a complete backup.
TEST_F(HalvaroBatchTest, AMissingSourceFolderGivesOne) {
    m_dir.writeFile("job.qvs", test::readFile(m_dir / "job.qvs") +
                                   "[CheckListBox_SourceDirs_Single]\n0=\"/media/fehlt/\"\n");
    const Outcome outcome = runBatch(m_dir, settingsArgument());
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_NE(outcome.out.find("Error [/media/fehlt/] ErrorCode [1013](Der Quellordner fehlt"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("Kopiert [erfolgreich] \t\t\t [ 62 ]"), std::string::npos);
}

// --status prints the job's last run and gives 0 only when it ended well.
TEST_F(HalvaroBatchTest, StatusTellsTheLastRunAndItsEnd) {
    const Outcome none = runBatch(m_dir, "--status " + settingsArgument());
    EXPECT_EQ(none.exitCode, 1) << none.err;
    EXPECT_EQ(none.out, "Sicherung: " + (m_dir / "job.qvs") + "\nNoch keine Sicherung\n");

    ASSERT_EQ(runBatch(m_dir, settingsArgument()).exitCode, 0);
    const Outcome good = runBatch(m_dir, "--status " + settingsArgument());
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_NE(good.out.find(", ohne Fehler\n"), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("Rückgabewert 0\nBearbeitet 62, kopiert 62, übersprungen 0"),
              std::string::npos)
        << good.out;
    EXPECT_NE(good.out.find("Letzte fehlerfreie Sicherung: "), std::string::npos);
    EXPECT_NE(good.out.find("Laufwerk des Ziels: "), std::string::npos);
    // --status runs nothing: the target stays as it is.
    ::mkfifo((m_dir / "src/rohr.txt").c_str(), 0600);
    EXPECT_EQ(runBatch(m_dir, "--status " + settingsArgument()).exitCode, 0);

    ASSERT_EQ(runBatch(m_dir, settingsArgument()).exitCode, 1);
    const Outcome failed = runBatch(m_dir, settingsArgument() + " --status");
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    EXPECT_NE(failed.out.find(", 1 Fehler\n"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("Rückgabewert 1\n"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("Letzte fehlerfreie Sicherung: "), std::string::npos);
    EXPECT_EQ(failed.out.find("Achtung"), std::string::npos) << failed.out;

    // The last good run long ago: the warning of the window, by the job's limit of days.
    std::unique_ptr<fs::FileSystem> fileSystem = fs::makePlatformFileSystem();
    const std::string stateFile =
        m_dir /
        ("state/halvaro/" + settings::jobRunName(*fileSystem, m_dir / "job.qvs") + ".state");
    std::string state = test::readFile(stateFile);
    const std::size_t goodEnd = state.find("good.end=");
    ASSERT_NE(goodEnd, std::string::npos) << state;
    state.replace(goodEnd, state.find('\n', goodEnd) - goodEnd, "good.end=2020-01-01 00:00:00.000");
    m_dir.writeFile(stateFile.substr(m_dir.path().size() + 1), state);
    const Outcome old = runBatch(m_dir, "--status " + settingsArgument());
    EXPECT_NE(old.out.find("\nAchtung: letzte fehlerfreie Sicherung vor "), std::string::npos)
        << old.out;
    EXPECT_NE(old.out.find(" Tagen (01.01.2020 00:00)!\n"), std::string::npos) << old.out;
    std::string job = test::readFile(m_dir / "job.qvs");
    job.insert(job.find("CheckBox_TimeFolder=0\n"), "SpinEdit_WarnDays=0\n");
    m_dir.writeFile("job.qvs", job);
    EXPECT_EQ(runBatch(m_dir, "--status " + settingsArgument()).out.find("Achtung"),
              std::string::npos);
}

// A drive of the test's own, mounted in a folder outside /media, taken off and
// replaced by another: the runner ends with 2 and makes nothing until it is
// told to take the new drive.
TEST_F(HalvaroBatchTest, AnotherDriveGivesTwoUntilItIsAccepted) {
    test::TempDir firstFolder;
    test::TempDir secondFolder;
    test::DriveImage first(firstFolder.path(), fs::FileSystemKind::Ext4);
    if (!first.error().empty()) GTEST_SKIP() << "skipped: " << first.error();
    test::DriveImage second(secondFolder.path(), fs::FileSystemKind::Ext4);
    ASSERT_EQ(second.error(), "");
    const std::string place = m_dir.makeDir("freigabe");
    writeSettings(place + "/dst");
    ASSERT_TRUE(first.bindMountAt(place));
    ASSERT_EQ(runBatch(m_dir, settingsArgument()).exitCode, 0);

    test::takeOffMountsAt(place);
    const Outcome away = runBatch(m_dir, settingsArgument());
    EXPECT_EQ(away.exitCode, 2);
    EXPECT_NE(away.err.find("liegt auf einem anderen Laufwerk als bei der letzten Sicherung"),
              std::string::npos)
        << away.err;
    EXPECT_NE(away.err.find("UUID " + test::fileSystemUuid(first.device())), std::string::npos)
        << away.err;
    EXPECT_NE(away.err.find("halvaro-batch --accept-drive"), std::string::npos) << away.err;
    EXPECT_TRUE(test::namesIn(place).empty());
    const Outcome status = runBatch(m_dir, "--status " + settingsArgument());
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_NE(status.out.find(", nicht gestartet\n"), std::string::npos) << status.out;

    ASSERT_TRUE(second.bindMountAt(place));
    EXPECT_EQ(runBatch(m_dir, settingsArgument()).exitCode, 2);
    EXPECT_EQ(test::namesIn(place), std::vector<std::string>{"lost+found"});
    // A trial with the yes given beforehand shows what that run would do, and takes nothing.
    const Outcome trial = runBatch(m_dir, "-n --accept-drive " + settingsArgument());
    EXPECT_EQ(trial.exitCode, 0) << trial.err;
    EXPECT_NE(trial.err.find("(--accept-drive)"), std::string::npos) << trial.err;
    EXPECT_NE(trial.out.find("[Probelauf] "), std::string::npos) << trial.out;
    EXPECT_EQ(test::namesIn(place), std::vector<std::string>{"lost+found"});
    EXPECT_EQ(runBatch(m_dir, "-n " + settingsArgument()).exitCode, 2);
    const Outcome accepted = runBatch(m_dir, "--accept-drive " + settingsArgument());
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_EQ(test::readFile(place + "/dst/Größe [1] {x}.doc"), "Umlaute");
    const Outcome next = runBatch(m_dir, settingsArgument());
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.err, "");
}

// A real notification server (dunst on a private session bus and an Xvfb
// display): a failed run tells it the job and the count of failures; a good
// run tells it only when the job asks for it; a run that cannot begin tells why.
TEST_F(HalvaroBatchTest, AFailedRunNotifiesTheDesktop) {
    test::TempDir serverFolder;
    test::NotificationServer server(serverFolder.path());
    if (!server.error().empty()) GTEST_SKIP() << "skipped: " << server.error();
    const std::string bus = "DBUS_SESSION_BUS_ADDRESS='" + server.busAddress() + "' ";
    ASSERT_EQ(::mkfifo((m_dir / "src/rohr.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((m_dir / "src/rohr2.txt").c_str(), 0600), 0);
    const Outcome failed = runCommand(m_dir, bus + batchProgram() + " " + settingsArgument());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "");
    const std::string received = server.receivedOnceItHolds("member=Notify");
    EXPECT_NE(received.find("member=Notify"), std::string::npos) << received;
    EXPECT_NE(received.find("string \"Halvaro: Sicherung mit 2 Fehlern\""), std::string::npos)
        << received;
    EXPECT_NE(received.find("Sicherung " + (m_dir / "job.qvs") + "\n62 kopiert, 2 Fehler"),
              std::string::npos)
        << received;
    EXPECT_NE(received.find("variant             byte 2"), std::string::npos) << received;
    EXPECT_EQ(server.notificationsHeld(), 1);

    // Good runs: silent, unless the job asks to hear of them too.
    std::filesystem::remove(m_dir / "src/rohr.txt");
    std::filesystem::remove(m_dir / "src/rohr2.txt");
    EXPECT_EQ(runCommand(m_dir, bus + batchProgram() + " " + settingsArgument()).exitCode, 0);
    std::string job = test::readFile(m_dir / "job.qvs");
    job.insert(job.find("CheckBox_TimeFolder=0\n"), "CheckBox_NotifySuccess=1\n");
    m_dir.writeFile("job.qvs", job);
    EXPECT_EQ(runCommand(m_dir, bus + batchProgram() + " " + settingsArgument()).exitCode, 0);
    const std::string all = server.receivedOnceItHolds("Sicherung fehlerfrei");
    EXPECT_NE(all.find("string \"Halvaro: Sicherung fehlerfrei\""), std::string::npos) << all;
    std::size_t notifies = 0;
    for (std::size_t at = all.find("member=Notify"); at != std::string::npos;
         at = all.find("member=Notify", at + 1)) {
        ++notifies;
    }
    EXPECT_EQ(notifies, 2u);

    // A run that cannot begin is told too: a timed run has nobody to read its error.
    const Outcome unread = runCommand(m_dir, bus + batchProgram() + " --settings fehlt.qvs");
    EXPECT_EQ(unread.exitCode, 2);
    const std::string notStarted = server.receivedOnceItHolds("nicht gestartet");
    EXPECT_NE(notStarted.find("string \"Halvaro: Sicherung nicht gestartet\""), std::string::npos)
        << notStarted;
    EXPECT_NE(notStarted.find("fehlt.qvs“ kann nicht gelesen werden"), std::string::npos)
        << notStarted;

    // A desktop that hangs holds the end of a run for five seconds, not for ever.
    ::mkfifo((m_dir / "src/rohr.txt").c_str(), 0600);
    server.freeze();
    const auto begin = std::chrono::steady_clock::now();
    const Outcome hung = runCommand(m_dir, bus + batchProgram() + " " + settingsArgument());
    const auto took = std::chrono::steady_clock::now() - begin;
    server.resume();
    EXPECT_EQ(hung.exitCode, 1);
    EXPECT_EQ(hung.err, "");
    EXPECT_LT(took, std::chrono::seconds(15));  // sd-bus alone would wait 25 s
}

// Without a bus, or on a bus where no notification service runs, a failed
// run ends as it always did: the same exit code, nothing more on stderr, at once.
TEST_F(HalvaroBatchTest, WithoutANotificationServiceARunEndsAsBefore) {
    ASSERT_EQ(::mkfifo((m_dir / "src/rohr.txt").c_str(), 0600), 0);
    test::TempDir busFolder;
    std::string emptyBus;
    if (FILE* bus = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 "
                            "</dev/null 2>/dev/null",
                            "r")) {
        char line[512] = {};
        std::string printed;
        while (std::fgets(line, sizeof line, bus) != nullptr) printed += line;
        ::pclose(bus);
        emptyBus = printed.substr(0, printed.find('\n'));
        const pid_t busPid = static_cast<pid_t>(std::atoi(printed.c_str() + emptyBus.size() + 1));
        // The bus goes with the test, by its process id.
        m_cleanup = [busPid] {
            if (busPid > 0) ::kill(busPid, SIGTERM);
        };
    }
    std::vector<std::string> environments = {
        "DBUS_SESSION_BUS_ADDRESS='unix:path=" + (busFolder / "none") + "' XDG_RUNTIME_DIR='" +
            busFolder.path() + "' ",
        "env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR "};
    if (!emptyBus.empty()) environments.push_back("DBUS_SESSION_BUS_ADDRESS='" + emptyBus + "' ");
    for (const std::string& environment : environments) {
        SCOPED_TRACE(environment);
        const auto begin = std::chrono::steady_clock::now();
        const Outcome outcome =
            runCommand(m_dir, environment + batchProgram() + " " + settingsArgument());
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, "");
        EXPECT_NE(outcome.out.find("Gesamtdauer ["), std::string::npos);
        // A bus that is not there answers at once; this bound is far above that.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(4));
    }
    if (m_cleanup) m_cleanup();
}

TEST_F(HalvaroBatchTest, RunThatCannotStartGivesTwo) {
    m_dir.writeFile("blocker", "");
    const struct {
        const char* name;
        std::string arguments;
        std::string message;
    } cases[] = {
        {"unknown argument", "--schnell", "Unbekanntes Argument „--schnell“."},
        {"missing value", "--settings", "Nach „--settings“ fehlt die Datei."},
        {"missing settings file", "--settings '" + (m_dir / "fehlt.qvs") + "'",
         "kann nicht gelesen werden"},
        {"missing log folder", settingsArgument() + " --log '" + (m_dir / "fehlt") + "'",
         "existiert nicht"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runBatch(m_dir, c.arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    writeSettings(m_dir / "blocker/dst");
    const Outcome blocked = runBatch(m_dir, settingsArgument());
    EXPECT_EQ(blocked.exitCode, 2);
    EXPECT_NE(blocked.err.find("Fehler! -> Erstelle Zielverzeichnis: ErrorCode:  ["),
              std::string::npos)
        << blocked.err;
    EXPECT_FALSE(stdfs::exists(m_dir / "dst"));

    const std::string unplugged = "/media/halvaro-test-" + std::to_string(::getpid());
    writeSettings(unplugged + "/STICK/dst");
    const Outcome refused = runBatch(m_dir, settingsArgument());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("ist nicht angeschlossen"), std::string::npos) << refused.err;
    EXPECT_FALSE(stdfs::exists(unplugged));
}

// Without a saved job, or with one that backs up nothing, there is nothing
// to run: the runner says so and does not report a backup.
TEST_F(HalvaroBatchTest, WithoutAJobOrASourceFolderItDoesNotRun) {
    // A copy of the program in a folder of the user's own, as ~/.local/bin:
    // without a portable copy there, the job is looked for in the
    // configuration folder, and nothing is written beside the program.
    const std::string program = m_dir / "bin/halvaro-batch";
    m_dir.makeDir("bin");
    stdfs::copy_file(batchProgram(), program);
    const std::string asUser = "HOME='" + (m_dir / "home") + "' XDG_CONFIG_HOME= '" + program + "'";
    const Outcome none = runCommand(m_dir, asUser);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("Keine gespeicherte Sicherung gefunden: „" +
                            m_dir / "home/.config/halvaro/setup.qvs"),
              std::string::npos)
        << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(test::namesIn(m_dir / "bin"), std::vector<std::string>{"halvaro-batch"});

    m_dir.writeFile("bin/setup.qvs", "[Halvaro]\nPanel_Path=" + (m_dir / "dst") +
                                         "\n[CheckListBox_SourceDirs_Multi]\n0=\"" +
                                         (m_dir / "src/") + "\"\nChecked_0=0\n");
    const Outcome unticked = runCommand(m_dir, asUser);
    EXPECT_EQ(unticked.exitCode, 2);
    EXPECT_NE(unticked.err.find("ist kein Quellordner angehakt"), std::string::npos)
        << unticked.err;
    EXPECT_FALSE(stdfs::exists(m_dir / "dst"));
}

// A new user's first backup, with the default target "Backup/": a job of the
// configuration folder takes it, and a relative source folder, from the home
// folder; a portable copy from its own folder. The report names the whole path.
TEST_F(HalvaroBatchTest, RelativeFoldersOfAJobAreTakenFromHomeOrThePortableFolder) {
    const std::string program = m_dir / "bin/halvaro-batch";
    m_dir.makeDir("bin");
    stdfs::copy_file(batchProgram(), program);
    const std::string home = m_dir.makeDir("home");
    m_dir.writeFile("home/Dokumente/brief.txt", "Lieber Hans");
    m_dir.writeFile("bin/Dokumente/brief.txt", "Tragbar");
    const struct {
        const char* name;
        std::string jobFile;
        std::string base;
        std::string content;
    } cases[] = {
        {"the configuration folder's job", "home/.config/halvaro/setup.qvs", home + "/",
         "Lieber Hans"},
        {"a portable copy", "bin/setup.qvs", m_dir / "bin/", "Tragbar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dir.writeFile(c.jobFile, "[Halvaro]\nCheckBox_TimeFolder=0\nEdit_SetRoot=" + c.base +
                                       "Dokumente/\n[CheckListBox_FileExt]\n0=\"*.txt (Text)\"\n"
                                       "Checked_0=1\n[CheckListBox_SourceDirs_Multi]\n"
                                       "0=\"Dokumente/\"\n");
        const Outcome run =
            runCommand(m_dir, "cd / && HOME='" + home + "' XDG_CONFIG_HOME= '" + program + "'");
        EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
        EXPECT_NE(run.out.find("Save_Path = " + c.base + "Backup/\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(test::readFile(c.base + "Backup/brief.txt"), c.content);
        stdfs::remove(m_dir / c.jobFile);
    }
    EXPECT_FALSE(stdfs::exists(home + "/.config/halvaro/Backup"));
}

TEST_F(HalvaroBatchTest, LogFolderReceivesTheRtfLog) {
    m_dir.makeDir("logs");
    const Outcome outcome =
        runBatch(m_dir, settingsArgument() + " --log '" + (m_dir / "logs") + "'");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<stdfs::path> logs;
    for (const auto& entry : stdfs::directory_iterator(m_dir / "logs"))
        logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].extension(), ".rtf");
    const std::string rtf = test::readFile(logs[0]);
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("Speicherzeit: "), std::string::npos);
    EXPECT_NE(rtf.find("Kopiert [erfolgreich] \\tab \\tab \\tab  [ 62 ]"), std::string::npos);
}

// A timer's stop (SIGTERM) or Ctrl+C ends the run as STOPP does: the report
// is printed, and the exit code says not every file was handled.
TEST_F(HalvaroBatchTest, AnInterruptStopsTheRunWithItsReport) {
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) m_dir.writeFile("src/viele/d" + std::to_string(i), "x");
    const std::string command = batchProgram() + " " + settingsArgument() + " >'" +
                                (m_dir / "out.txt") + "' 2>'" + (m_dir / "err.txt") + "'";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), nullptr);
        ::_exit(127);
    }
    // Interrupt once the copy has begun (the runner listens from before its start).
    const auto copied = [&] {
        if (!stdfs::exists(m_dir / "dst")) return 0;
        int count = 0;
        for (const auto& entry : stdfs::recursive_directory_iterator(m_dir / "dst")) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (copied() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the first interrupt must not kill the runner";
    EXPECT_EQ(WEXITSTATUS(status), 1) << test::readFile(m_dir / "err.txt");
    const std::string out = test::readFile(m_dir / "out.txt");
    EXPECT_NE(out.find("durch einen Benutzer abgebrochen!"), std::string::npos) << out;
    EXPECT_NE(out.find("Log End ["), std::string::npos);
    EXPECT_LT(copied(), kFiles + 62);
}

// Killed while it overwrites a file on a USB drive (FAT32, which has no
// unnamed files), the runner leaves a hidden temporary file; the next run
// removes it, though it skips every file and writes nothing, and the old
// copy stands whole.
TEST_F(HalvaroBatchTest, ARunKilledOnAUsbDriveLeavesNoTemporaryBehind) {
    test::TempDir driveFolder;
    test::DriveImage drive(driveFolder.path(), fs::FileSystemKind::Fat32);
    if (!drive.error().empty()) GTEST_SKIP() << "skipped: " << drive.error();
    stdfs::remove_all(m_dir / "src");
    m_dir.writeFile("src/gross.bin", std::string(24 << 20, 'g'));
    m_dir.writeFile("src/klein.txt", "k");
    const std::string target = drive.mountPoint() + "/dst";
    writeSettings(target);
    ASSERT_EQ(runBatch(m_dir, settingsArgument()).exitCode, 0);
    // Hidden temporary files below the target with at least `minimumSize` bytes.
    const auto temporaries = [&](std::uintmax_t minimumSize = 0) {
        int count = 0;
        std::error_code ec;
        for (const auto& entry : stdfs::recursive_directory_iterator(target, ec)) {
            if (!entry.path().filename().string().starts_with(".halvaro-")) continue;
            // A file gone since it was listed (the probe that looks at the drive) counts not.
            std::error_code gone;
            const std::uintmax_t size = entry.file_size(gone);
            count += !gone && size >= minimumSize;
        }
        return count;
    };

    m_dir.writeFile("src/gross.bin", std::string(24 << 20, 'n'));
    writeSettings(target, 2);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string command = batchProgram() + " " + settingsArgument() + " >/dev/null 2>&1";
        ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), nullptr);
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Not the empty probe file that looks at the drive: the copy well under way.
    while (temporaries(1 << 20) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(temporaries(), 1) << "the kill came while the copy was written";

    writeSettings(target, 0);
    const Outcome again = runBatch(m_dir, settingsArgument());
    EXPECT_EQ(again.exitCode, 0) << again.err << again.out;
    EXPECT_NE(again.out.find("Übersprungen [erfolgreich] \t\t [ 2 ]"), std::string::npos)
        << again.out;
    EXPECT_EQ(temporaries(), 0);
    EXPECT_EQ(test::readFile(target + "/gross.bin"), std::string(24 << 20, 'g'));
    EXPECT_EQ(test::readFile(target + "/klein.txt"), "k");
}

// A trial, by any of its three names, writes nothing (no target folder, no
// state of the job, the settings as they were) and ends with the code the
// backup right after it ends with.
TEST_F(HalvaroBatchTest, TrialWritesNothingAndEndsWithTheBackupsCode) {
    const std::string unplugged = "/media/halvaro-test-" + std::to_string(::getpid());
    const struct {
        const char* option;
        std::function<void()> setUp;
        int exitCode;
    } cases[] = {
        {"--probelauf", [] {}, 0},
        {"-n", [&] { ASSERT_EQ(::mkfifo((m_dir / "src/rohr.txt").c_str(), 0600), 0); }, 1},
        {"--dry-run", [&] { writeSettings(unplugged + "/STICK/dst"); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        c.setUp();
        const std::string settings = test::readFile(m_dir / "job.qvs");
        const auto saved = stdfs::last_write_time(m_dir / "job.qvs");
        const Outcome trial = runBatch(m_dir, std::string(c.option) + " " + settingsArgument());
        EXPECT_EQ(trial.exitCode, c.exitCode) << trial.err;
        EXPECT_FALSE(stdfs::exists(m_dir / "dst"));
        EXPECT_FALSE(stdfs::exists(m_dir / "state"));
        EXPECT_FALSE(stdfs::exists(unplugged));
        EXPECT_EQ(test::readFile(m_dir / "job.qvs"), settings);
        EXPECT_EQ(stdfs::last_write_time(m_dir / "job.qvs"), saved);
        if (c.exitCode != 2) {
            EXPECT_NE(trial.out.find("Probelauf: Es wird nichts geschrieben"), std::string::npos);
            EXPECT_NE(trial.out.find("[Probelauf] Erstelle Save_Path"), std::string::npos)
                << trial.out;
            EXPECT_NE(trial.out.find("Kopiert [erfolgreich] \t\t\t [ 62 ]"), std::string::npos);
        }
        EXPECT_EQ(runBatch(m_dir, settingsArgument()).exitCode, c.exitCode);
        stdfs::remove_all(m_dir / "dst");
        stdfs::remove_all(m_dir / "state");
    }
}

// A FIFO or a device under the settings file's name never blocks the runner
// or fills its memory; a file named after "--" may begin with "-".
TEST_F(HalvaroBatchTest, SettingsThatAreNoFileEndAtOnce) {
    ASSERT_EQ(::mkfifo((m_dir / "rohr.qvs").c_str(), 0600), 0);
    for (const std::string& settings : {m_dir / "rohr.qvs", std::string("/dev/zero")}) {
        SCOPED_TRACE(settings);
        const Outcome outcome = runBatch(m_dir, "--settings '" + settings + "'");
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.err.find("Keine gewöhnliche Datei"), std::string::npos) << outcome.err;
    }
    stdfs::copy_file(m_dir / "job.qvs", m_dir / "-job.qvs");
    EXPECT_EQ(runCommand(m_dir, "cd '" + m_dir.path() + "' && " + batchProgram() + " -- -job.qvs")
                  .exitCode,
              0);
    const Outcome version = runBatch(m_dir, "--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "halvaro-batch 1.0.7.2\n");
}

// The job file stands alone as the synopsis shows it; --help and --version
// that cannot be written (a full device) say so and give 1, not success.
TEST_F(HalvaroBatchTest, CommandLineAsTheSynopsisShowsIt) {
    const Outcome positional =
        runCommand(m_dir, "cd '" + m_dir.path() + "' && " + batchProgram() + " job.qvs");
    EXPECT_EQ(positional.exitCode, 0) << positional.err;
    EXPECT_EQ(test::readFile(m_dir / "dst/Größe [1] {x}.doc"), "Umlaute");

    const Outcome help = runBatch(m_dir, "--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Aufruf: halvaro-batch [--settings DATEI] [--log ORDNER]", 0), 0u)
        << help.out;
    for (const char* information : {"--help", "--version"}) {
        SCOPED_TRACE(information);
        const Outcome full = runBatch(m_dir, std::string(information) + " >/dev/full");
        EXPECT_EQ(full.exitCode, 1);
        EXPECT_NE(full.err.find("Die Ausgabe konnte nicht geschrieben werden: "), std::string::npos)
            << full.err;
    }
}

// While the job runs elsewhere (the window, a timer) a second run is refused
// and changes nothing; the first goes on unharmed.
TEST_F(HalvaroBatchTest, ASecondRunOfTheSameJobIsRefused) {
    auto fileSystem = fs::makePlatformFileSystem();
    std::unique_ptr<fs::FileLock> first;
    ASSERT_EQ(settings::lockJob(*fileSystem, m_dir / "job.qvs", first), fs::Error());
    const Outcome refused = runBatch(m_dir, settingsArgument());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("läuft gerade schon"), std::string::npos) << refused.err;
    EXPECT_FALSE(stdfs::exists(m_dir / "dst"));
    first.reset();
    EXPECT_EQ(runBatch(m_dir, settingsArgument()).exitCode, 0);
}

// Installed in a folder the user may not write, the runner takes the job from
// the user's configuration folder, where the window saves it, and names it.
TEST_F(HalvaroBatchTest, InstalledItRunsTheJobOfTheUsersConfigurationFolder) {
    if (!test::runsAsRoot()) GTEST_SKIP() << "skipped: needs root to run as another user";
    const std::string bin = m_dir.makeDir("bin");
    stdfs::copy_file(batchProgram(), bin + "/halvaro-batch");
    ::chmod(bin.c_str(), 0555);
    const std::string home = m_dir.makeDir("home");
    const std::string config = home + "/.config/halvaro";
    stdfs::create_directories(config);
    stdfs::copy_file(m_dir / "job.qvs", config + "/setup.qvs");
    const std::string asUser = asPlainUser(home, bin + "/halvaro-batch");
    ASSERT_EQ(::chown(bin.c_str(), 0, 0), 0);
    const Outcome help = runCommand(m_dir, asUser + "--help");
    EXPECT_NE(help.out.find(config + "/setup.qvs"), std::string::npos) << help.out;
    const Outcome run = runCommand(m_dir, asUser);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Kopiert [erfolgreich] \t\t\t [ 62 ]"), std::string::npos) << run.out;
    EXPECT_EQ(test::namesIn(bin), std::vector<std::string>{"halvaro-batch"});
}

// A plain user runs a job kept in a folder they may read but not write, and
// nothing is written beside it; with no thread to spare for copy workers the
// run copies one file at a time, with the same outcome.
TEST_F(HalvaroBatchTest, APlainUserRunsAReadOnlyJobWithoutSpareThreads) {
    if (!test::runsAsRoot()) GTEST_SKIP() << "skipped: needs root to run as another user";
    const std::string jobs = m_dir.makeDir("jobs");
    stdfs::copy_file(m_dir / "job.qvs", jobs + "/job.qvs");
    const std::string asUser = asPlainUser(m_dir.makeDir("home"), "/usr/bin/prlimit");
    ASSERT_EQ(::chown(jobs.c_str(), 0, 0), 0);
    ::chmod(jobs.c_str(), 0755);
    // A sanitizer's leak check needs a thread of its own at the end, which the limit forbids.
    const std::string run = "ASAN_OPTIONS=detect_leaks=0 " + asUser + "--nproc=1:1 '" +
                            batchProgram() + "' --settings '" + jobs + "/job.qvs'";
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "no change" : "full copy");
        const Outcome outcome = runCommand(m_dir, run);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err << outcome.out;
        EXPECT_NE(outcome.out.find(again ? "Übersprungen [erfolgreich] \t\t [ 62 ]"
                                         : "Kopiert [erfolgreich] \t\t\t [ 62 ]"),
                  std::string::npos)
            << outcome.out;
    }
    auto source = treeOf(m_dir / "src");
    source.erase(".git/config");
    EXPECT_EQ(treeOf(m_dir / "dst"), source);
    EXPECT_EQ(test::namesIn(jobs), std::vector<std::string>{"job.qvs"});
}

}  // namespace
}  // namespace halvaro::batch

namespace halvaro::batch {
namespace {

// The name of the line that names `path` as the check writes it.
bool names(const std::string& out, const std::string& path, const std::string& what) {
    return out.find("Error [" + path + "] (" + what) != std::string::npos;
}

// A run with --kopien-pruefen leaves a list that xxh128sum and the check
// accept; the check then names each file changed or missing on the drive,
// and a backup without a list checks nothing. 0 only for a backup in order.
TEST_F(HalvaroBatchTest, AVerifiedBackupIsCheckedAndEveryChangeNamed) {
    const Outcome run = runBatch(m_dir, settingsArgument() + " --kopien-pruefen");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Geprüft [vom Ziel zurückgelesen]: \t [ 62 ]"), std::string::npos)
        << run.out;
    ASSERT_TRUE(stdfs::exists(m_dir / "dst/Halvaro-Pruefsummen.xxh128"));
    if (::access("/usr/bin/xxh128sum", X_OK) == 0) {
        EXPECT_EQ(runCommand(m_dir, "cd '" + (m_dir / "dst") +
                                        "' && xxh128sum --quiet -c Halvaro-Pruefsummen.xxh128")
                      .exitCode,
                  0);
    }
    Outcome check = runBatch(m_dir, settingsArgument() + " --sicherung-pruefen");
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("Die Sicherung ist in Ordnung."), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("[ 62 ] von [ 62 ] Dateien geprüft."), std::string::npos);

    // One byte changed in place, same size and time; one file gone.
    const std::string changed = m_dir / "dst/Größe [1] {x}.doc";
    {
        std::FILE* file = std::fopen(changed.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fputc('u', file);
        std::fclose(file);
    }
    const std::string gone = m_dir / "dst/leer.txt";
    ASSERT_TRUE(stdfs::remove(gone));
    check = runBatch(m_dir, settingsArgument() + " --sicherung-pruefen");
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_TRUE(names(check.out, changed, "verändert")) << check.out;
    EXPECT_TRUE(names(check.out, gone, "fehlt")) << check.out;
    EXPECT_NE(check.out.find("Error [verändert]: \t\t\t [ 1 ]"), std::string::npos);
    EXPECT_NE(check.out.find("Error [fehlt]: \t\t\t\t [ 1 ]"), std::string::npos);
    EXPECT_NE(check.out.find("Die Sicherung ist NICHT in Ordnung."), std::string::npos);

    ASSERT_TRUE(stdfs::remove(m_dir / "dst/Halvaro-Pruefsummen.xxh128"));
    check = runBatch(m_dir, settingsArgument() + " --sicherung-pruefen");
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("keine Prüfsummenliste"), std::string::npos) << check.out;

    // A target folder that is not there: the check cannot start.
    writeSettings(m_dir / "nirgends");
    EXPECT_EQ(runBatch(m_dir, settingsArgument() + " --sicherung-pruefen").exitCode, 2);
}

}  // namespace
}  // namespace halvaro::batch

namespace halvaro::batch {
namespace {

// Killed while it writes the checksum list on a USB drive (exFAT, which has
// no unnamed files: the list is written under a hidden temporary name), the
// runner leaves the old list whole; the next run removes the temporary and
// writes a whole new list. A kill that comes just after the list was
// published finds the new list whole.
TEST_F(HalvaroBatchTest, ARunKilledWhileItWritesTheListLeavesAWholeList) {
    test::TempDir driveFolder;
    test::DriveImage drive(driveFolder.path(), fs::FileSystemKind::ExFat);
    if (!drive.error().empty()) GTEST_SKIP() << "skipped: " << drive.error();
    stdfs::remove_all(m_dir / "src");
    constexpr int kFiles = 1500;
    // Only folders at the top of the backup: a temporary there with bytes is the list's.
    for (int i = 0; i < kFiles; ++i) {
        m_dir.writeFile("src/ordner" + std::to_string(i % 10) + "/d" + std::to_string(i), "a");
    }
    const std::string target = drive.mountPoint() + "/dst";
    writeSettings(target);
    ASSERT_EQ(runBatch(m_dir, settingsArgument() + " --kopien-pruefen").exitCode, 0);
    const std::string listPath = target + "/Halvaro-Pruefsummen.xxh128";
    // A list of every file, each line whole.
    const auto whole = [&](const std::string& text) {
        const run::ChecksumList list = run::ChecksumList::parse(text);
        return list.entries().size() == kFiles && list.text() == text;
    };
    ASSERT_TRUE(whole(test::readFile(listPath)));
    const auto listTemporary = [&] {
        std::error_code ec;
        for (const auto& entry : stdfs::directory_iterator(target, ec)) {
            std::error_code gone;
            if (entry.path().filename().string().starts_with(".halvaro-") &&
                entry.file_size(gone) > 0 && !gone) {
                return true;
            }
        }
        return false;
    };

    writeSettings(target, 2);
    bool inTheMiddle = false;
    for (int attempt = 0; attempt < 24 && !inTheMiddle; ++attempt) {
        // One file changed: this run's list differs from the one before.
        m_dir.writeFile("src/ordner0/d0", std::to_string(attempt));
        const std::string before = test::readFile(listPath);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string command =
                batchProgram() + " --kopien-pruefen " + settingsArgument() + " >/dev/null 2>&1";
            ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        bool killed = false;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (listTemporary()) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                killed = true;
                break;
            }
        }
        const std::string after = test::readFile(listPath);
        EXPECT_TRUE(whole(after)) << "attempt " << attempt;
        inTheMiddle = killed && listTemporary();
        if (inTheMiddle) {
            EXPECT_TRUE(after == before) << "a new list was published with its temporary left";
        }
    }
    if (!inTheMiddle) GTEST_SKIP() << "skipped: no kill came while the list was written";
    const Outcome again = runBatch(m_dir, "--kopien-pruefen " + settingsArgument());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_FALSE(listTemporary());
    EXPECT_TRUE(whole(test::readFile(listPath)));
    EXPECT_EQ(runBatch(m_dir, settingsArgument() + " --sicherung-pruefen").exitCode, 0);
}

}  // namespace
}  // namespace halvaro::batch
