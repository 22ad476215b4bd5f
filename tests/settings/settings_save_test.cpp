// Saving the job in real use: read by others, linked, owned by another user,
// interrupted; values with blanks at their edges; old Macintosh line ends.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fs/collation.h"
#include "fs/file_system.h"
#include "settings/ini_document.h"
#include "settings/settings_file.h"
#include "support/error_printer.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::settings {
namespace {

namespace stdfs = std::filesystem;

constexpr WorkArea kScreen{0, 0, 1920, 1080};

class SettingsSaveTest : public ::testing::Test {
protected:
    ~SettingsSaveTest() override { stdfs::current_path(m_startFolder); }

    std::string settingsPath() const { return m_dir / kSettingsFileName; }
    bool save(TBackupSettings settings) {
        WindowPosition position{100, 100};
        return m_file.DoSetup(true, settings, position, kScreen);
    }
    TBackupSettings load() {
        TBackupSettings settings;
        WindowPosition position{100, 100};
        EXPECT_TRUE(m_file.DoSetup(false, settings, position, kScreen));
        return settings;
    }

    const stdfs::path m_startFolder = stdfs::current_path();
    test::TempDir m_dir;
    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    std::unique_ptr<fs::Collator> m_collator = fs::makePlatformCollator();
    SettingsFile m_file{*m_fileSystem, *m_collator, {m_dir / "setup.qvs", m_dir.path() + "/"}};
};

// A program that only reads the file (an editor, tail -f) never stops a save.
TEST_F(SettingsSaveTest, AReaderHoldingTheFileNeverStopsASave) {
    ASSERT_TRUE(save(TBackupSettings{}));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        const int fd = ::open(settingsPath().c_str(), O_RDONLY);
        char signal = fd >= 0 ? 'y' : 'n';
        if (::write(ready[1], &signal, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ASSERT_EQ(signal, 'y');
    TBackupSettings changed;
    changed.Panel_Path = "/srv/neu/";
    const bool saved = save(changed);
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(saved);
    EXPECT_EQ(load().Panel_Path, "/srv/neu/");
}

// A linked settings file stays a link; the file it names gets the new job.
TEST_F(SettingsSaveTest, ALinkIsWrittenThrough) {
    const std::string real = m_dir.makeDir("echt") + "/job.qvs";
    ASSERT_EQ(::symlink(real.c_str(), settingsPath().c_str()), 0);
    TBackupSettings changed;
    changed.Panel_Path = "/srv/verlinkt/";
    ASSERT_TRUE(save(changed));
    EXPECT_TRUE(stdfs::is_symlink(settingsPath()));
    EXPECT_NE(test::readFile(real).find("Panel_Path=/srv/verlinkt/"), std::string::npos);
    EXPECT_EQ(load().Panel_Path, "/srv/verlinkt/");
}

// Saved by root, another user's file stays that user's, with its mode: the
// user's later saves still work.
TEST_F(SettingsSaveTest, TheFileKeepsItsOwnerAndMode) {
    if (!test::runsAsRoot()) GTEST_SKIP() << "skipped: needs root to save another user's file";
    ASSERT_TRUE(save(TBackupSettings{}));
    ASSERT_EQ(::chown(settingsPath().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(settingsPath().c_str(), 0640), 0);
    ASSERT_TRUE(save(TBackupSettings{}));
    struct stat st {};
    ASSERT_EQ(::stat(settingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A save killed half-way leaves its temporary file; the next save removes it.
TEST_F(SettingsSaveTest, ASaveKilledHalfWayLeavesNothingAtTheNextSave) {
    const std::string leftover = m_dir.writeFile(".halvaro-4194303-0.tmp", "[Halvaro]\nLef");
    ASSERT_TRUE(save(TBackupSettings{}));
    EXPECT_EQ(test::namesIn(m_dir.path()), std::vector<std::string>{kSettingsFileName});
}

// Folders may begin or end with a blank: such a value is kept in quotes.
TEST_F(SettingsSaveTest, BlanksAtTheEdgesOfAPathAreKept) {
    TBackupSettings changed;
    changed.Panel_Path = "/mnt/Backup ";
    changed.Edit_SetRoot = " /home/daten";
    ASSERT_TRUE(save(changed));
    const std::string text = test::readFile(settingsPath());
    EXPECT_NE(text.find("Panel_Path=\"/mnt/Backup \"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Edit_SetRoot=\" /home/daten\"\n"), std::string::npos);
    const TBackupSettings back = load();
    EXPECT_EQ(back.Panel_Path, "/mnt/Backup ");
    EXPECT_EQ(back.Edit_SetRoot, " /home/daten");
}

// A drive that came back at another place after a format takes the saved job's
// target path with it, and nothing else: the file's other settings, its
// window position and the lines the program does not know stay as they were.
TEST_F(SettingsSaveTest, TheTargetPathAloneIsWrittenWhereItStands) {
    TBackupSettings saved;
    saved.Panel_Path = "/mnt/alt/Sicherung/";
    saved.CheckBox_Log_FileNames = true;
    saved.CheckListBox_SourceDirs_Multi = {{"/daten/", true}};
    ASSERT_TRUE(save(saved));
    std::string text = test::readFile(settingsPath()) + "[Fremd]\nSchluessel=Wert\n";
    m_dir.writeFile(kSettingsFileName, text);

    ASSERT_TRUE(m_file.saveTargetPath("/media/anna/NEU/Sicherung/"));
    const std::string oldLine = "Panel_Path=/mnt/alt/Sicherung/\n";
    ASSERT_NE(text.find(oldLine), std::string::npos) << text;
    text.replace(text.find(oldLine), oldLine.size(), "Panel_Path=/media/anna/NEU/Sicherung/\n");
    EXPECT_EQ(test::readFile(settingsPath()), text);

    stdfs::remove(settingsPath());
    ASSERT_TRUE(m_file.saveTargetPath("/media/anna/NEU/"));
    TBackupSettings expected;
    expected.Panel_Path = "/media/anna/NEU/";
    EXPECT_EQ(load(), expected);
}

// The window's job against the saved one: only a stored setting counts, and
// a missing file holds the defaults, as it reads.
TEST_F(SettingsSaveTest, TheFileHoldsAJobWhoseStoredSettingsAllAgree) {
    TBackupSettings saved;
    saved.Panel_Path = "/srv/Sicherung/";
    saved.CheckListBox_SourceDirs_Single = {{"/daten/", true}};
    ASSERT_TRUE(save(saved));
    const struct {
        const char* name;
        std::function<void(TBackupSettings&)> change;
        bool held;
    } cases[] = {
        {"as saved", [](TBackupSettings&) {}, true},
        {"another target path", [](TBackupSettings& job) { job.Panel_Path = "/srv/anders/"; },
         false},
        {"a switch", [](TBackupSettings& job) { job.CheckBox_Log_Hints = true; }, false},
        {"a tick",
         [](TBackupSettings& job) { job.CheckListBox_SourceDirs_Single[0].Checked = false; },
         false},
        {"the rule for existing files",
         [](TBackupSettings& job) { job.RadioGroup_FileHandling = 2; }, false},
        {"a switch that lasts only while the program runs",
         [](TBackupSettings& job) { job.CheckBox_Debug = true; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBackupSettings job = saved;
        c.change(job);
        EXPECT_EQ(m_file.holds(job), c.held);
    }
    stdfs::remove(settingsPath());
    EXPECT_TRUE(m_file.holds(TBackupSettings{}));
    EXPECT_FALSE(m_file.holds(saved));
}

TEST_F(SettingsSaveTest, AFileTooLargeForAJobIsNotRead) {
    m_dir.writeFile(kSettingsFileName, "[Halvaro]\nPanel_Path=/gross/\n");
    stdfs::resize_file(settingsPath(), kMaxSettingsFileSize + 1);
    std::string bytes;
    EXPECT_EQ(readSettingsBytes(*m_fileSystem, settingsPath(), bytes), kSettingsFileTooLarge);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(readSettingsBytes(*m_fileSystem, "/dev/zero", bytes), fs::kNotRegularFile);
    EXPECT_EQ(load().Panel_Path, TBackupSettings{}.Panel_Path);
}

TEST(IniLineEnds, CrLfLfAndALoneCrEachEndALine) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(end));
        const std::string eol = end;
        IniDocument ini("[Halvaro]" + eol + "Panel_Path=/a/" + eol + "Left=7" + eol);
        EXPECT_EQ(ini.readString("Halvaro", "Panel_Path"), "/a/");
        EXPECT_EQ(ini.readInteger("Halvaro", "Left", 0), 7);
        ini.writeInteger("Halvaro", "Top", 3);
        EXPECT_EQ(ini.text(),
                  "[Halvaro]" + eol + "Panel_Path=/a/" + eol + "Left=7" + eol + "Top=3" + eol);
    }
}

// One run of a job at a time: the second to ask for the lock is told it is
// busy, whichever way it names the job (through a link, "..", or after a save
// made a new file of it); nothing is written beside the job, another job has
// a lock of its own.
TEST_F(SettingsSaveTest, OneRunOfAJobAtATime) {
    ASSERT_TRUE(save(TBackupSettings{}));
    const std::string link = m_dir / "verweis.qvs";
    ASSERT_EQ(::symlink(settingsPath().c_str(), link.c_str()), 0);
    std::unique_ptr<fs::FileLock> first;
    ASSERT_EQ(lockJob(*m_fileSystem, settingsPath(), first), fs::Error());
    ASSERT_TRUE(save(TBackupSettings{}));
    // Busy: 0; free: 1.
    const auto lockedElsewhere = [](const std::string& path) {
        const pid_t other = ::fork();
        if (other == 0) {
            std::unique_ptr<fs::FileLock> second;
            ::_exit(lockJob(*fs::makePlatformFileSystem(), path, second).is(fs::ErrorKind::Busy)
                        ? 0
                        : 1);
        }
        int status = 0;
        ::waitpid(other, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(lockedElsewhere(settingsPath()));
    EXPECT_TRUE(lockedElsewhere(link));
    EXPECT_TRUE(lockedElsewhere(m_dir / "../" + stdfs::path(m_dir.path()).filename().string() +
                                "/" + kSettingsFileName));
    EXPECT_FALSE(lockedElsewhere(m_dir / "andere.qvs"));
    EXPECT_EQ(test::namesIn(m_dir.path()),
              (std::vector<std::string>{kSettingsFileName, "verweis.qvs"}));
    first.reset();
    std::unique_ptr<fs::FileLock> again;
    EXPECT_EQ(lockJob(*m_fileSystem, settingsPath(), again), fs::Error());
}

}  // namespace
}  // namespace halvaro::settings
