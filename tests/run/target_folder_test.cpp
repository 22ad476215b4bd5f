/*
 * Checks, with real folders, where a run writes: the target folder is prepared from the settings,
 * then each source file is mapped to its place below it. The mapping tests extend the fixture of
 * the preparing tests and hand the prepared TargetFolder on to the mapper, so preparation has to
 * succeed first. Refused access is produced with folder permissions, and the error texts are
 * compared word for word.
 */
#include "run/target_folder.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run/error_messages.h"
#include "run/target_mapping.h"
#include "support/drive_image.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::run {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

// The last millisecond of the day: rounding the time up would give 2017_07_21.
constexpr LocalDateTime kDay{2017, 7, 20, 23, 59, 59, 999};

TEST(DateFolderName, IsYearMonthDayWithUnderscores) {
    EXPECT_EQ(dateFolderName(kDay), "2017_07_20");
    // Month and day are padded to two digits, which also lets the folder names sort by date.
    EXPECT_EQ(dateFolderName({2026, 1, 5}), "2026_01_05");
}

// GoogleTest builds a new fixture for each test, so the log and the settings start afresh. The
// date folder is on by default; a test that does not want it clears CheckBox_TimeFolder.
class TargetFolderTest : public ::testing::Test {
protected:
    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    TempDir m_dir;
    settings::TBackupSettings m_settings;
    RunLog m_log;

    // The log goes in by reference, so a test reads from m_log what the call reported.
    TargetFolder prepare() { return prepareTargetFolder(*m_fileSystem, m_settings, kDay, m_log); }
};

TEST_F(TargetFolderTest, PresentFolderWithoutDateFolderIsUsedAsItIs) {
    m_settings.Panel_Path = m_dir.makeDir("Sicherung");
    m_settings.CheckBox_TimeFolder = false;
    const auto result = prepare();
    EXPECT_TRUE(result.ok);
    // Save_Path ends in a slash although the setting does not, so a file name can be appended
    // directly.
    EXPECT_EQ(result.Save_Path, m_settings.Panel_Path + "/");
    EXPECT_EQ(result.dateFolder, "");
    EXPECT_EQ(m_log, RunLog{"Save_Path = " + m_settings.Panel_Path + "/"});
    EXPECT_TRUE(stdfs::is_empty(m_settings.Panel_Path));
}

TEST_F(TargetFolderTest, DateFolderIsCreatedWithItsMissingParents) {
    // Neither "neu" nor "Sicherung" exists yet. The path already ends in a slash and must not get
    // a second one.
    m_settings.Panel_Path = m_dir / "neu/Sicherung/";
    const auto result = prepare();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.dateFolder, "2017_07_20");
    EXPECT_EQ(result.Save_Path, m_dir / "neu/Sicherung/2017_07_20/");
    // The log names the chosen folder without the date, while result.Save_Path includes it. In the
    // expected text "/" binds before "+", so the path is joined first.
    EXPECT_EQ(m_log, (RunLog{"Save_Path = " + m_dir / "neu/Sicherung/", "Datum an Zielordner: True",
                             "Erstelle Save_Path"}));
    EXPECT_TRUE(stdfs::is_directory(result.Save_Path));
}

// The job's base folder is the current directory; the report names the
// whole path the run writes to.
TEST_F(TargetFolderTest, RelativeTargetLiesInTheCurrentFolderAndIsReportedWhole) {
    const std::string before = m_fileSystem->currentDirectory();
    ASSERT_TRUE(m_fileSystem->setCurrentDirectory(m_dir.path()).ok());
    // Read back from the system, which may name the folder differently from m_dir.path(), for
    // example with symbolic links resolved.
    const std::string base = m_fileSystem->currentDirectory();
    m_settings.Panel_Path = "Backup/";
    const auto result = prepare();
    // The current directory belongs to the whole process, so it is put back before the checks;
    // later tests would otherwise start in this test's folder.
    m_fileSystem->setCurrentDirectory(before);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.Save_Path, base + "/Backup/2017_07_20/");
    EXPECT_EQ(m_log.front(), "Save_Path = " + base + "/Backup/");
    EXPECT_TRUE(stdfs::is_directory(m_dir / "Backup/2017_07_20"));
}

TEST_F(TargetFolderTest, EmptyTargetEndsEarlyWithAMessage) {
    m_settings.Panel_Path = "";
    const auto result = prepare();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorMessage, kEmptyTargetPathMessage);
    EXPECT_TRUE(m_log.empty());
}

// A drive's folder below /media that is missing, or one below /mnt that no
// drive is mounted on, would put the backup onto the system disk.
TEST_F(TargetFolderTest, TargetOnAnUnpluggedDriveIsRefusedAndNothingMade) {
    // The process id keeps the name apart from existing folders and from other test processes.
    const std::string missing = "/media/halvaro-test-" + std::to_string(::getpid());
    m_settings.Panel_Path = missing + "/STICK/Sicherung";
    auto result = prepare();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorMessage, unpluggedDriveMessage(m_settings.Panel_Path));
    EXPECT_NE(result.errorMessage.find("nicht angeschlossen"), std::string::npos);
    EXPECT_TRUE(m_log.empty());
    // This is the topmost folder that would have had to be made, so its absence shows that
    // creation did not even begin.
    EXPECT_FALSE(stdfs::exists(missing));

    // Only the rest of the test needs root; the checks above have already run for every user.
    if (!test::runsAsRoot()) GTEST_SKIP() << "skipped: a drive below /mnt needs root to mount";
    stdfs::create_directories("/mnt");
    const TempDir place("/mnt");
    // Declared after its folder and therefore destroyed before it.
    const test::DriveImage drive(place.path(), fs::FileSystemKind::Ext4, "STICK");
    ASSERT_EQ(drive.error(), "");
    m_settings.Panel_Path = place / "mnt/Sicherung";  // the drive's own folder
    EXPECT_TRUE(prepare().ok);
    EXPECT_TRUE(stdfs::is_directory(m_settings.Panel_Path));
    // Both targets share the same parent below /mnt, so the mounted drive decides and not the
    // wording of the path.
    m_settings.Panel_Path = place / "Sicherung";  // beside it, on the system disk
    result = prepare();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(stdfs::exists(m_settings.Panel_Path));
}

TEST_F(TargetFolderTest, FolderThatCannotBeCreatedGivesTheCodeAndItsText) {
    const std::string parent = m_dir.makeDir("schreibgeschuetzt");
    ::chmod(parent.c_str(), 0555);
    // The parent has mode 0555, so making "Sicherung" already fails, before the date folder's
    // turn. Root would pass over the mode bits, hence the helper below.
    m_settings.Panel_Path = parent + "/Sicherung";
    const std::string expected = "Fehler! -> Erstelle Zielverzeichnis: ErrorCode:  [13](" +
                                 fs::SystemErrorText(EACCES) + ")";
    // The checks come back as a number: 0 means all held, 1 to 3 tell which one failed.
    const int outcome = test::runWithoutAccessOverride([&] {
        const auto result = prepare();
        if (result.ok) return 1;
        if (result.errorMessage != expected) return 2;
        // The attempt is logged before it is made, so the third entry is there despite the
        // failure. The error itself is in errorMessage, not at the end of the log.
        if (m_log.size() != 3 || m_log.back() != "Erstelle Save_Path") return 3;
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    // With an empty system text the comparison above could pass on a bare "()".
    EXPECT_FALSE(fs::SystemErrorText(EACCES).empty());
}

TEST(DirectoryCreationFailed, IgnoresAlreadyExistsAndNotFound) {
    // A default Error stands for success.
    EXPECT_FALSE(directoryCreationFailed(fs::Error()));
    EXPECT_FALSE(directoryCreationFailed(fs::Error::fromNative(EEXIST)));
    EXPECT_FALSE(directoryCreationFailed(fs::Error::fromNative(ENOENT)));
    EXPECT_TRUE(directoryCreationFailed(fs::Error::fromNative(EACCES)));
    EXPECT_TRUE(directoryCreationFailed(fs::Error::fromNative(EROFS)));
}

// The system's code and text, or the program's own number and text.
TEST(ErrorMessages, ShowTheSystemCodeOrTheProgramsOwn) {
    const fs::Error denied = fs::Error::fromNative(EACCES);
    const std::string text = denied.text();
    // The three messages differ in their spacing and brackets around the code: two blanks and [13]
    // here, two blanks and a bare 13 for the base folder, one blank and [13] in the log line.
    EXPECT_EQ(targetFolderErrorMessage(denied),
              "Fehler! -> Erstelle Zielverzeichnis: ErrorCode:  [13](" + text + ")");
    EXPECT_EQ(baseFolderErrorMessage(denied),
              "Verzeichnis-Fehler: Ungültige Zeichen ? ErrorCode:  13(" + text + ")");
    EXPECT_EQ(errorLine("/a", denied), "Error [/a] ErrorCode [13](" + text + ")");
    // The program's own errors go through the same functions, with their number standing where the
    // system's code would.
    EXPECT_EQ(errorLine("/a", fs::kSourceChanged),
              "Error [/a] ErrorCode [1002](Die Quelldatei wurde während des Kopierens verändert, "
              "nicht kopiert)");
    EXPECT_EQ(targetFolderErrorMessage(fs::kNotRegularFile),
              "Fehler! -> Erstelle Zielverzeichnis: ErrorCode:  [1001](Keine gewöhnliche Datei "
              "(FIFO, Socket oder Gerät), nicht kopiert)");
}

class TargetMappingTest : public TargetFolderTest {
protected:
    void prepareTarget(const std::string& path) {
        m_settings.Panel_Path = path;
        m_target = prepare();
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(m_target.ok) << m_target.errorMessage;
    }
    // One mapper for all files of a test, as in a run.
    TargetMapping map(const std::string& source) {
        return m_mapper.map(*m_fileSystem, m_target, source, m_settings);
    }

    TargetFolder m_target;
    TargetMapper m_mapper;
};

TEST_F(TargetMappingTest, CreatesTheMirroredFolderBelowTheDateFolder) {
    m_settings.Edit_SetRoot = m_dir / "Quelle";
    prepareTarget(m_dir / "Ziel");
    // The part below Edit_SetRoot is carried over: "Projekte/A/brief.doc" lands behind
    // "2017_07_20/". No source file is created here, as the mapping needs only its path.
    const auto mapping = map(m_dir / "Quelle/Projekte/A/brief.doc");
    EXPECT_FALSE(mapping.passedOver);
    EXPECT_EQ(mapping.targetDirectory, m_dir / "Ziel/2017_07_20/Projekte/A/");
    EXPECT_EQ(mapping.targetFileName, m_dir / "Ziel/2017_07_20/Projekte/A/brief.doc");
    EXPECT_EQ(mapping.relativeFileName, "2017_07_20/Projekte/A/brief.doc");
    EXPECT_TRUE(stdfs::is_directory(mapping.targetDirectory));
    // Folders in turn, each file still in its own.
    for (const char* folder : {"Projekte/B/", "Projekte/A/", "", "Projekte/A/"}) {
        SCOPED_TRACE(folder);
        // Returning to A after B, and again after the root, would expose a mapper that held on to
        // an earlier folder. The empty folder gives "2017_07_20/x.txt".
        EXPECT_EQ(map(m_dir / "Quelle/" + folder + "x.txt").relativeFileName,
                  std::string("2017_07_20/") + folder + "x.txt");
    }

    // A base folder removed during the run comes back with the next file, and
    // so does the chosen folder itself.
    stdfs::remove_all(m_dir / "Ziel/2017_07_20");
    EXPECT_EQ(map(m_dir / "Quelle/b.txt").targetDirectory, m_dir / "Ziel/2017_07_20/");
    EXPECT_TRUE(stdfs::is_directory(m_dir / "Ziel/2017_07_20"));
    stdfs::remove_all(m_dir / "Ziel");
    // Here the chosen folder, the date folder and both levels below it have to be made again.
    EXPECT_FALSE(map(m_dir / "Quelle/Projekte/B/c.txt").passedOver);
    EXPECT_TRUE(stdfs::is_directory(m_dir / "Ziel/2017_07_20/Projekte/B"));
}

TEST_F(TargetMappingTest, BaseFolderThatCannotBeCreatedPassesTheFileOver) {
    prepareTarget(m_dir / "Ziel");
    // Preparation succeeded while writing was still allowed. Removing the date folder and then
    // locking its parent makes the mapping, not the preparation, meet the refusal.
    stdfs::remove(m_dir / "Ziel/2017_07_20");
    ::chmod((m_dir / "Ziel").c_str(), 0555);
    const std::string expected = "Verzeichnis-Fehler: Ungültige Zeichen ? ErrorCode:  13(" +
                                 fs::SystemErrorText(EACCES) + ")";
    const int outcome = test::runWithoutAccessOverride([&] {
        const auto mapping = map(m_dir / "Quelle/a.doc");
        if (!mapping.passedOver) return 1;
        if (mapping.message != expected) return 2;
        // A file passed over has no target name, so there is no path to copy to.
        return mapping.targetFileName.empty() ? 0 : 3;
    });
    EXPECT_EQ(outcome, 0);
}

}  // namespace
}  // namespace halvaro::run
