// Backups onto the file systems of USB drives, FAT32 and exFAT, mounted
// through FUSE as root; skipped, with the reason, otherwise.
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>

#include "fs/collation.h"
#include "fs/file_system.h"
#include "run/backup_run.h"
#include "support/drive_image.h"
#include "support/fake_clock.h"
#include "support/recording_run_host.h"
#include "support/temp_dir.h"

namespace halvaro::run {
namespace {

namespace stdfs = std::filesystem;

std::string driveName(const testing::TestParamInfo<fs::FileSystemKind>& drive) {
    return std::string(fs::displayName(drive.param));
}

// Every regular file below `root` by its path relative to it, with content and time.
struct Copied {
    std::string content;
    std::int64_t seconds = 0;
};
std::map<std::string, Copied> filesBelow(const std::string& root) {
    std::map<std::string, Copied> files;
    for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        struct stat st {};
        ::stat(entry.path().c_str(), &st);
        files[stdfs::relative(entry.path(), root).string()] = {test::readFile(entry.path()),
                                                               st.st_mtim.tv_sec};
    }
    return files;
}

// Sets the time zone of this process (and of the drivers it starts) until it goes.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

class RemovableTargetTest : public ::testing::TestWithParam<fs::FileSystemKind> {
protected:
    // The zone the drive and the run work in.
    virtual const char* zone() const { return "UTC"; }

    void SetUp() override {
        m_zone.emplace(zone());
        m_drive.emplace(m_dir.path(), GetParam());
        if (!m_drive->error().empty()) GTEST_SKIP() << "skipped: " << m_drive->error();
        m_settings.Panel_Path = m_drive->mountPoint() + "/Sicherung";
        m_settings.Edit_SetRoot = m_source.path();
        m_settings.CheckBox_TimeFolder = false;
        m_settings.CheckBox_CheckFileTimeDate = true;
        m_settings.CheckBox_Log_FileNames = true;
        m_settings.CheckBox_Log_Hints = true;
        m_settings.CheckListBox_FileExt = {{"*.* (alle)", true}};
        m_settings.CheckListBox_SourceDirs_Multi = {{m_source.path() + "/", true}};
    }

    std::string writeSource(const std::string& name, const std::string& content,
                            std::int64_t seconds = 1500000001) {
        std::string path = m_source.writeFile(name, content);
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }
    std::string target() const { return m_settings.Panel_Path; }

    RunResult start() {
        m_host = {};
        BackupRun run{RunServices{*m_fileSystem, *m_collator, m_clock, m_random, m_host}};
        return run.RahmenPanel_StartBackupClick(m_settings);
    }

    // The log lines of the files, without their time stamps.
    static std::vector<std::string> fileLines(const RunResult& result) {
        std::vector<std::string> lines;
        for (const std::string_view line : result.log) {
            if (line.starts_with("[14:03:12(345)]")) lines.emplace_back(line.substr(15));
        }
        return lines;
    }

    test::TempDir m_source;
    test::TempDir m_dir;
    std::optional<TimeZone> m_zone;
    std::optional<test::DriveImage> m_drive;
    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    std::unique_ptr<fs::Collator> m_collator = fs::makePlatformCollator();
    test::FakeClock m_clock;
    test::FakeRandom m_random;
    test::RecordingRunHost m_host;
    settings::TBackupSettings m_settings;
};

// Under each rule every file arrives whole with its time, a private one too,
// nothing temporary stays behind, and the next run finds all of them same-dated.
TEST_P(RemovableTargetTest, EveryFileArrivesWithItsTimeAndTheNextRunCopiesNothing) {
    std::string large(3 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 % 251);
    writeSource("brief.txt", "Lieber Jürgen");
    // fusefat takes no names beyond ASCII (it answers EPERM); FAT itself and exFAT do.
    writeSource(GetParam() == fs::FileSystemKind::ExFat ? "Ordner mit Blanks/Größe (1).doc"
                                                        : "Ordner mit Blanks/Groesse (1).doc",
                "Umlaute", 1600000000);
    writeSource("tief/tiefer/am tiefsten.bin", large);
    writeSource("leer.txt", "");
    ::chmod(writeSource("geheim.txt", "nur für mich").c_str(), 0600);

    for (const int rule : {0, 1, 2}) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        stdfs::remove_all(target());
        m_settings.RadioGroup_FileHandling = rule;
        const RunResult first = start();
        EXPECT_EQ(first.counters.CopiedCount, 5) << testing::PrintToString(first.log);
        EXPECT_EQ(first.counters.ErrorCount, 0);
        const auto source = filesBelow(m_source.path());
        const auto copied = filesBelow(target());
        ASSERT_EQ(copied.size(), source.size());
        for (const auto& [name, file] : source) {
            SCOPED_TRACE(name);
            ASSERT_EQ(copied.count(name), 1u);
            EXPECT_EQ(copied.at(name).content, file.content);
            EXPECT_LE(std::abs(copied.at(name).seconds - file.seconds), 2);
        }

        const RunResult second = start();
        EXPECT_EQ(second.counters.CopiedCount, 0);
        EXPECT_EQ(second.counters.SameDateCount, 5);
        EXPECT_EQ(filesBelow(target()).size(), source.size()) << "no copy beside, no temporary";
    }
}

// On a target that folds case, "A.txt" and "a.txt" would be one file: the
// second is treated as an existing target, and "overwrite" puts it beside.
// Each twin keeps its place from run to run: unchanged runs copy nothing
// under any rule, a changed twin is copied as its rule says.
TEST_P(RemovableTargetTest, CaseTwinsAreNeverWrittenOverEachOther) {
    writeSource("Zwillinge/A.txt", "groß");
    writeSource("Zwillinge/a.txt", "klein");
    writeSource("Zwillinge/a.TXT", "winzig");
    const struct {
        int rule;
        int copied, skipped;
        std::vector<std::string> names;
        // After a.txt changed: the copies made, and the names then.
        int copiedChanged;
        std::vector<std::string> namesChanged;
    } cases[] = {
        {0, 1, 2, {"A.txt"}, 0, {"A.txt"}},
        {1,
         3,
         0,
         {"A.txt", "a - Kopie (2).txt", "a - Kopie.TXT"},
         1,
         {"A.txt", "a - Kopie (2) - Kopie.txt", "a - Kopie (2).txt", "a - Kopie.TXT"}},
        {2,
         3,
         0,
         {"A.txt", "a - Kopie (2).txt", "a - Kopie.TXT"},
         1,
         {"A.txt", "a - Kopie (2).txt", "a - Kopie.TXT"}},
    };
    const auto names = [this] {
        std::vector<std::string> found;
        for (const auto& [name, file] : filesBelow(target() + "/Zwillinge")) found.push_back(name);
        return found;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        stdfs::remove_all(target());
        writeSource("Zwillinge/a.txt", "klein");
        m_settings.RadioGroup_FileHandling = c.rule;
        const RunResult result = start();
        EXPECT_EQ(result.counters.CopiedCount, c.copied);
        EXPECT_EQ(result.counters.SkippedCount, c.skipped);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(test::readFile(target() + "/Zwillinge/A.txt"), "groß");
        if (c.rule > 0) {
            EXPECT_EQ(test::readFile(target() + "/Zwillinge/a - Kopie.TXT"), "winzig");
            EXPECT_EQ(test::readFile(target() + "/Zwillinge/a - Kopie (2).txt"), "klein");
        }
        for (int run = 2; run <= 4; ++run) {
            SCOPED_TRACE("unchanged run " + std::to_string(run));
            const RunResult again = start();
            EXPECT_EQ(again.counters.CopiedCount, 0) << testing::PrintToString(again.log);
            EXPECT_EQ(again.counters.SameDateCount, 3 - c.skipped);
            EXPECT_EQ(names(), c.names);
        }
        writeSource("Zwillinge/a.txt", "neu", 1600000000);
        const RunResult changed = start();
        EXPECT_EQ(changed.counters.CopiedCount, c.copiedChanged);
        EXPECT_EQ(names(), c.namesChanged);
        if (c.rule == 2) {
            EXPECT_EQ(test::readFile(target() + "/Zwillinge/a - Kopie (2).txt"), "neu");
        }
    }
}

// Names the drive cannot hold fail one by one with their reason; the rest is copied.
TEST_P(RemovableTargetTest, NamesTheDriveCannotHoldFailWithTheirReason) {
    for (const char* name : {"gut.txt", "frage?.txt", "doppel:punkt.txt", "punkt.", "blank ",
                             "Ordner./in.txt", "steuer\x01zeichen.txt"}) {
        writeSource(name, "x");
    }
    const RunResult result = start();
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_EQ(result.counters.CopiedCount, 1);
    EXPECT_EQ(result.counters.ErrorCount, 6);
    const std::vector<std::string> lines = fileLines(result);
    const auto reasonOf = [&](const std::string& name) {
        const std::string head = "Error [" + m_source.path() + "/" + name + "] ErrorCode [";
        for (const std::string& line : lines) {
            if (line.starts_with(head)) return line.substr(line.find("](", head.size()) + 2);
        }
        return std::string("no line for ") + name;
    };
    EXPECT_TRUE(reasonOf("frage?.txt").starts_with("Der Name enthält ein Zeichen"));
    EXPECT_TRUE(reasonOf("doppel:punkt.txt").starts_with("Der Name enthält ein Zeichen"));
    // The log shows the control character escaped: one file, one line.
    EXPECT_TRUE(reasonOf("steuer\\x01zeichen.txt").starts_with("Der Name enthält ein Zeichen"));
    EXPECT_TRUE(reasonOf("punkt.").starts_with("Der Name endet mit einem Punkt"));
    EXPECT_TRUE(reasonOf("blank ").starts_with("Der Name endet mit einem Punkt"));
    EXPECT_TRUE(reasonOf("Ordner./in.txt").starts_with("Der Name endet mit einem Punkt"));
    EXPECT_EQ(filesBelow(target()).size(), 1u);
    EXPECT_FALSE(stdfs::exists(target() + "/Ordner.")) << "no folder made for a refused name";
}

INSTANTIATE_TEST_SUITE_P(FuseDrives, RemovableTargetTest,
                         testing::Values(fs::FileSystemKind::Fat32, fs::FileSystemKind::ExFat),
                         driveName);

// In summer, a driver that takes local time for the file's time reads it
// back an hour off (fusefat does); a run in winter would too. The copies
// still count as same-dated, and the next run copies nothing.
class SummerTimeTest : public RemovableTargetTest {
protected:
    const char* zone() const override { return "Europe/Berlin"; }
};

TEST_P(SummerTimeTest, AnHourOffIsTheSameDate) {
    writeSource("sommer.txt", "Juli", 1500000001);
    writeSource("winter.txt", "Januar", 1484000001);
    EXPECT_EQ(start().counters.CopiedCount, 2);
    const RunResult second = start();
    EXPECT_EQ(second.counters.CopiedCount, 0);
    EXPECT_EQ(second.counters.SameDateCount, 2);
}

INSTANTIATE_TEST_SUITE_P(FuseDrives, SummerTimeTest,
                         testing::Values(fs::FileSystemKind::Fat32, fs::FileSystemKind::ExFat),
                         driveName);

class Fat32TargetTest : public RemovableTargetTest {};

// FAT32 holds no file of 4 GiB: a hint before the copy, then an error line
// for the file, and the others are copied. The sparse source takes no room.
TEST_P(Fat32TargetTest, AFileOfFourGibibytesIsReported) {
    writeSource("klein.txt", "x");
    const std::string large = writeSource("gross.img", "");
    stdfs::resize_file(large, std::uint64_t{4} << 30);
    const RunResult result = start();
    EXPECT_EQ(result.counters.CopiedCount, 1);
    EXPECT_EQ(result.counters.ErrorCount, 1);
    EXPECT_NE(std::find(result.log.begin(), result.log.end(),
                        "Hinweis: Das Ziellaufwerk (FAT32) nimmt keine Dateien ab 4 GiB auf; 1 "
                        "Datei wird nicht kopiert."),
              result.log.end());
    const std::vector<std::string> lines = fileLines(result);
    EXPECT_NE(
        std::find(
            lines.begin(), lines.end(),
            "Error [" + large +
                "] ErrorCode [1003](Die Datei ist 4 GiB groß oder größer; das Ziellaufwerk (FAT32) "
                "nimmt höchstens 4 GiB - 1 Byte auf, nicht kopiert)"),
        lines.end());
    EXPECT_EQ(filesBelow(target()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FuseDrives, Fat32TargetTest, testing::Values(fs::FileSystemKind::Fat32),
                         driveName);

}  // namespace
}  // namespace halvaro::run
