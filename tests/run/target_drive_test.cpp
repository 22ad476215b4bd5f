// The target's drive remembered: real ext4 drives mounted by the test in a
// folder outside /media, taken off and replaced (as root; skipped otherwise).
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

#include "fs/collation.h"
#include "fs/drive_formatter.h"
#include "fs/file_system.h"
#include "run/backup_run.h"
#include "run/format_drive.h"
#include "run/job_state.h"
#include "support/drive_image.h"
#include "support/fake_clock.h"
#include "support/recording_run_host.h"
#include "support/scripted_format_host.h"
#include "support/temp_dir.h"

namespace halvaro::run {
namespace {

namespace stdfs = std::filesystem;

class TargetDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_first.emplace(m_firstFolder.path(), fs::FileSystemKind::Ext4, "ERSTE");
        if (!m_first->error().empty()) GTEST_SKIP() << "skipped: " << m_first->error();
        m_second.emplace(m_secondFolder.path(), fs::FileSystemKind::Ext4, "ZWEITE");
        if (!m_second->error().empty()) GTEST_SKIP() << "skipped: " << m_second->error();
        ::setenv("XDG_STATE_HOME", (m_dir / "state").c_str(), 1);
        m_dir.writeFile("src/brief.txt", "Brief");
        m_dir.writeFile("src/Bilder/bild.txt", "Bild");
        m_place = m_dir.makeDir("laufwerk");
        m_settings.Panel_Path = m_place + "/Sicherung";
        m_settings.CheckBox_TimeFolder = false;
        m_settings.CheckListBox_FileExt = {{"*.* (alle)", true}};
        m_settings.CheckListBox_SourceDirs_Multi = {{m_dir / "src/", true}};
        m_settings.Edit_SetRoot = m_dir / "src";
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    RunResult start() { return m_run.RahmenPanel_StartBackupClick(m_settings); }
    std::vector<std::string> questions() const {
        return m_host.callsStartingWith("acceptOtherDrive: ");
    }

    test::TempDir m_dir;
    test::TempDir m_firstFolder;
    test::TempDir m_secondFolder;
    std::optional<test::DriveImage> m_first;
    std::optional<test::DriveImage> m_second;
    std::string m_place;
    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    std::unique_ptr<fs::Collator> m_collator = fs::makePlatformCollator();
    test::FakeClock m_clock;
    test::FakeRandom m_random;
    test::RecordingRunHost m_host;
    settings::TBackupSettings m_settings;
    BackupRun m_run{RunServices{*m_fileSystem, *m_collator, m_clock, m_random, m_host, "job-test"}};
};

// The drive taken off, its empty mount folder left on the system disk: the run
// is refused before anything is made there; a second drive in its place is
// refused as well until the user takes it, and then it is the job's drive.
TEST_F(TargetDriveTest, ARunOnAnotherDriveIsRefusedUntilTheUserTakesIt) {
    ASSERT_TRUE(m_first->bindMountAt(m_place));
    // The first run takes its drive without asking.
    ASSERT_EQ(start().end, RunEnd::Completed);
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(test::readFile(m_place + "/Sicherung/brief.txt"), "Brief");
    const JobState first = loadJobState(*m_fileSystem, "job-test");
    EXPECT_EQ(first.drive.uuid, test::fileSystemUuid(m_first->device()));
    EXPECT_EQ(first.drive.type, "ext4");

    // Gone: the folder is the system disk's, and it stays empty.
    test::takeOffMountsAt(m_place);
    ASSERT_TRUE(test::namesIn(m_place).empty());
    EXPECT_EQ(start().end, RunEnd::NotStarted);
    ASSERT_EQ(questions().size(), 1u);
    const std::string question = questions().front();
    EXPECT_NE(question.find("Bisher: " + driveText(first.drive)), std::string::npos) << question;
    EXPECT_NE(question.find("Jetzt: " + driveText(m_fileSystem->driveIdentity(m_place))),
              std::string::npos)
        << question;
    EXPECT_TRUE(test::namesIn(m_place).empty());
    EXPECT_TRUE(m_host.messages.empty());  // the question told it all
    // The refused run is the last run; the drive stays the one the job knows.
    JobState refused = loadJobState(*m_fileSystem, "job-test");
    EXPECT_EQ(refused.lastRun->ending, RunEnd::NotStarted);
    EXPECT_EQ(refused.drive, first.drive);

    // Another drive in its place: a trial says the run would be refused and asks
    // nothing; the backup is refused, then taken.
    ASSERT_TRUE(m_second->bindMountAt(m_place));
    m_host.calls.clear();
    EXPECT_EQ(m_run.RahmenPanel_StartBackupClick(m_settings, RunKind::Trial).end,
              RunEnd::NotStarted);
    EXPECT_TRUE(questions().empty());
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_NE(m_host.messages.front().find("Bisher: " + driveText(first.drive)), std::string::npos);
    EXPECT_EQ(loadJobState(*m_fileSystem, "job-test"), refused);
    m_host.messages.clear();
    EXPECT_EQ(start().end, RunEnd::NotStarted);
    EXPECT_FALSE(stdfs::exists(m_place + "/Sicherung"));
    m_host.onOtherDrive = [](const std::string&) { return true; };
    EXPECT_EQ(start().end, RunEnd::Completed);
    EXPECT_EQ(test::readFile(m_place + "/Sicherung/Bilder/bild.txt"), "Bild");
    EXPECT_EQ(loadJobState(*m_fileSystem, "job-test").drive.uuid,
              test::fileSystemUuid(m_second->device()));

    // From now on the second drive runs without a question.
    m_host.onOtherDrive = nullptr;
    m_host.calls.clear();
    EXPECT_EQ(start().end, RunEnd::Completed);
    EXPECT_TRUE(questions().empty());
}

// A target the user has chosen anew may lie on any drive: only the same
// target on another drive is asked about.
TEST_F(TargetDriveTest, ATargetChosenAnewIsTakenWithItsDrive) {
    ASSERT_TRUE(m_first->bindMountAt(m_place));
    ASSERT_EQ(start().end, RunEnd::Completed);
    m_settings.Panel_Path = m_dir / "anderswo";
    EXPECT_EQ(start().end, RunEnd::Completed);
    EXPECT_TRUE(questions().empty());
    const JobState state = loadJobState(*m_fileSystem, "job-test");
    EXPECT_EQ(state.drive, m_fileSystem->driveIdentity(m_dir / "anderswo"));
    EXPECT_EQ(state.drivePath, m_dir / "anderswo/");
    // Back to the drive's folder, which is now another target than the last: taken too.
    m_settings.Panel_Path = m_place + "/Sicherung";
    EXPECT_EQ(start().end, RunEnd::Completed);
    EXPECT_TRUE(questions().empty());
}

// The same drive mounted again from another loop device is the same drive:
// its UUID decides, not the device's name.
TEST_F(TargetDriveTest, TheSameDriveOnAnotherDeviceRunsWithoutAQuestion) {
    ASSERT_TRUE(m_first->bindMountAt(m_place));
    ASSERT_EQ(start().end, RunEnd::Completed);
    test::takeOffMountsAt(m_place);
    // A bind mount of the drive's own mount shows it with the same source; a
    // state noted from another device name stands for a remount elsewhere.
    JobState state = loadJobState(*m_fileSystem, "job-test");
    state.drive.source = "/dev/anderes-geraet";
    ASSERT_TRUE(saveJobState(*m_fileSystem, "job-test", state).ok());
    ASSERT_TRUE(m_first->bindMountAt(m_place));
    EXPECT_EQ(start().end, RunEnd::Completed);
    EXPECT_TRUE(questions().empty());
}

// A format made by the program gives the drive a new UUID: the job takes it
// at once, and the next run asks nothing.
TEST_F(TargetDriveTest, AFormatByTheProgramTakesTheNewDriveSilently) {
    // A drive that shows at a second place is never formatted: its own mount only.
    m_place = m_first->mountPoint();
    m_settings.Panel_Path = m_place + "/Sicherung";
    ASSERT_EQ(start().end, RunEnd::Completed);
    const std::string before = loadJobState(*m_fileSystem, "job-test").drive.uuid;
    test::TempDir programDir;
    test::ScriptedFormatHost host;
    host.answer = [&](const fs::DriveInfo& drive) -> std::optional<FormatRequest> {
        if (!m_first->isOwnDevice(drive.device)) return std::nullopt;
        return FormatRequest{fs::FileSystemKind::Ext4, "NEU"};
    };
    const std::unique_ptr<fs::DriveFormatter> tools = fs::makeSystemToolsFormatter();
    FormatServices services{
        host, *tools, *tools, programDir.path() + "/", [&](const std::string& targetPath) {
            ASSERT_TRUE(rememberTargetDrive(*m_fileSystem, "job-test", targetPath).ok());
        }};
    EXPECT_EQ(Panel_FormatDriveClick(m_settings, services), std::nullopt);
    EXPECT_EQ(host.shown.size(), 2u) << host.shown.back();  // the warning and the confirmation
    const std::string after = test::fileSystemUuid(m_first->device());
    ASSERT_NE(after, before);
    EXPECT_EQ(loadJobState(*m_fileSystem, "job-test").drive.uuid, after);

    EXPECT_EQ(start().end, RunEnd::Completed);
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(test::readFile(m_place + "/Sicherung/brief.txt"), "Brief");
}

}  // namespace
}  // namespace halvaro::run
