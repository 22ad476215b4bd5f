#pragma once

// The fixture the run's tests share: a run over real folders.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fs/collation.h"
#include "fs/file_system.h"
#include "run/backup_run.h"
#include "support/fake_clock.h"
#include "support/recording_run_host.h"
#include "support/temp_dir.h"

namespace halvaro::run {

inline const std::string kT = "14:03:12(345) Uhr";
inline const std::string kShort = "[14:03:12(345)]";

// A run over real folders: a source tree below src/ and the target dst/,
// with a fixed clock, a random source that lets every throttle through and a
// host that records what the window would show.
class BackupRunTest : public ::testing::Test {
protected:
    BackupRunTest() {
        m_settings.Panel_Path = m_dir / "dst";
        m_settings.CheckBox_TimeFolder = false;
        m_settings.CheckListBox_FileExt = {{"*.txt (Text)", true}, {"*.doc* (Word)", false}};
        m_settings.CheckListBox_SourceDirs_Single = {{m_dir / "src/", true}};
        m_settings.CheckBox_Log_Errors = true;
        m_settings.CheckBox_Log_FileNames = true;
        m_settings.CheckBox_Log_Hints = true;
        m_settings.CheckBox_ShowProgress = true;
        m_settings.CheckBox_ShowProgress_Live = true;
    }

    std::string source(const std::string& name) const { return m_dir / ("src/" + name); }
    // Where a file of src/ lands: the source folder mirrored below dst/.
    std::string target(const std::string& name) const {
        return m_dir / ("dst" + m_dir.path() + "/src/" + name);
    }
    std::string writeSource(const std::string& name, const std::string& content) {
        return m_dir.writeFile("src/" + name, content);
    }
    std::string writeTarget(const std::string& name, const std::string& content) {
        return m_dir.writeFile("dst" + m_dir.path() + "/src/" + name, content);
    }

    RunResult start() { return m_run.RahmenPanel_StartBackupClick(m_settings); }

    // src/ searched with its subfolders, instead of alone.
    void searchSubfolders() {
        m_settings.CheckListBox_SourceDirs_Single.clear();
        m_settings.CheckListBox_SourceDirs_Multi = {{m_dir / "src/", true}};
    }

    // The log's lines between the opening block and the summary.
    static std::vector<std::string> fileLines(const RunLog& log) {
        std::vector<std::string> out;
        for (const std::string_view line : log) {
            if (line.starts_with(kShort)) out.emplace_back(line.substr(kShort.size()));
        }
        return out;
    }

    test::TempDir m_dir;
    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    std::unique_ptr<fs::Collator> m_collator = fs::makePlatformCollator();
    test::FakeClock m_clock;
    test::FakeRandom m_random;
    test::RecordingRunHost m_host;
    settings::TBackupSettings m_settings;
    BackupRun m_run{RunServices{*m_fileSystem, *m_collator, m_clock, m_random, m_host}};
};

}  // namespace halvaro::run
