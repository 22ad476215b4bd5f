// Small files are copied on worker threads while the run decides the next
// ones: the log, the counters and the target must come out exactly as when
// every file is copied in turn.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

#include "backup_run_fixture.h"
#include "support/forwarding_file_system.h"

namespace halvaro::run {
namespace {

namespace stdfs = std::filesystem;

// The platform's file system, its files kept on the run's own thread: every
// file is copied in turn.
class OneAtATimeFileSystem final : public test::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    bool filesOnAnyThread() const override { return false; }
};

// The platform's file system, but a read of the source "stalled.txt" waits
// until the test lets it go on, as on a share that stopped answering.
class StallingFileSystem final : public test::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;

    fs::Error openSource(const std::string& path, const fs::FileId* expected,
                         std::unique_ptr<fs::SourceFile>& out, fs::FileStamp& stamp) override {
        fs::Error error = m_inner.openSource(path, expected, out, stamp);
        if (error.ok() && path.ends_with("/stalled.txt")) {
            out = std::make_unique<Stalled>(*this, std::move(out));
        }
        return error;
    }

    // Whether a read waits now.
    bool stalled() {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    void answer() {
        {
            std::lock_guard lock(m_mutex);
            m_answered = true;
        }
        m_changed.notify_all();
    }

private:
    class Stalled final : public fs::SourceFile {
    public:
        Stalled(StallingFileSystem& owner, std::unique_ptr<fs::SourceFile> inner)
            : m_owner(owner), m_inner(std::move(inner)) {}
        fs::Error read(char* buffer, std::size_t size, std::size_t& got) override {
            std::unique_lock lock(m_owner.m_mutex);
            m_owner.m_waiting = true;
            m_owner.m_changed.wait(lock, [this] { return m_owner.m_answered; });
            m_owner.m_waiting = false;
            lock.unlock();
            return m_inner->read(buffer, size, got);
        }
        fs::Error stamp(fs::FileStamp& out) override { return m_inner->stamp(out); }

    private:
        StallingFileSystem& m_owner;
        std::unique_ptr<fs::SourceFile> m_inner;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    bool m_answered = false;
};

// What a run left: its log, counters and end, and every file below the target.
struct Outcome {
    RunLog log;
    RunCounters counters;
    RunEnd end = RunEnd::Completed;
    std::map<std::string, std::string> files;
};

struct Scenario {
    const char* name;
    int rule;  // RadioGroup_FileHandling
    bool checkDate;
    // The n-th file shown where PAUSE or STOPP is clicked; 0: neither.
    int pauseAt;
    int stopAt;
};

class ParallelCopyTest : public BackupRunTest {
protected:
    ParallelCopyTest() {
        searchSubfolders();
        m_settings.CheckListBox_FileExt = {{"*", true}};
        // Six folders of files from empty to a few KiB, one long file, and a
        // name a copy beside another one takes ("b" gives "b - Kopie").
        for (int folder = 0; folder < 6; ++folder) {
            for (int i = 0; i < 50; ++i) {
                const std::string name = "d" + std::to_string(folder) + "/f_" + std::to_string(i);
                writeSource(name, std::string(i % 7 == 0 ? 0 : i * 37 + folder, 'a' + i % 26));
            }
        }
        writeSource("d3/lang", std::string(std::size_t{3} << 20, 'L'));
        writeSource("d0/b", "b");
        writeSource("d0/b - Kopie", "b - Kopie");
        for (const auto& entry : stdfs::recursive_directory_iterator(m_dir / "src")) {
            if (entry.is_regular_file()) stdfs::last_write_time(entry.path(), kTime);
        }
    }

    // The target as each run finds it: some files there already, the same
    // and older, and a folder where a file would go.
    void prepareTarget() {
        stdfs::remove_all(m_dir / "dst");
        for (int folder = 0; folder < 6; ++folder) {
            for (int i = 0; i < 50; i += 5) {
                const std::string name = "d" + std::to_string(folder) + "/f_" + std::to_string(i);
                writeTarget(name, test::readFile(source(name)));
                stdfs::last_write_time(target(name), i % 10 == 0 ? kTime : kTime - kHour);
            }
        }
        writeTarget("d0/b", "b");
        stdfs::last_write_time(target("d0/b"), kTime - 2 * kHour);
        stdfs::create_directories(target("d2/f_11"));
    }

    Outcome runWith(fs::FileSystem& fileSystem, const Scenario& scenario) {
        prepareTarget();
        m_host.calls.clear();
        BackupRun run(RunServices{fileSystem, *m_collator, m_clock, m_random, m_host});
        int pauseClicks = 0;
        m_host.onProcessEvents = [&](int) {
            const auto shown =
                static_cast<int>(m_host.callsStartingWith("status: Kopieren").size());
            if (shown > 0 && shown == scenario.stopAt) {
                run.Panel_PauseStoppBackupClick(PauseStopPanel::Stopp);
            }
            // Paused at one round of events, on again fifty rounds later: a wait
            // for the copies held takes a round only every 40 ms, the pause at once.
            if (pauseClicks == 0 && shown > 0 && shown == scenario.pauseAt) {
                pauseClicks = 1;
                run.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
            } else if (pauseClicks > 0 && pauseClicks < 50 && ++pauseClicks == 50) {
                run.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
            }
        };
        m_settings.RadioGroup_FileHandling = scenario.rule;
        m_settings.CheckBox_CheckFileTimeDate = scenario.checkDate;
        const RunResult result = run.RahmenPanel_StartBackupClick(m_settings);
        Outcome outcome{result.log, result.counters, result.end, {}};
        for (const auto& entry : stdfs::recursive_directory_iterator(m_dir / "dst")) {
            const std::string name = stdfs::relative(entry.path(), m_dir / "dst");
            outcome.files[name] = entry.is_regular_file() ? test::readFile(entry.path()) : "/";
        }
        return outcome;
    }

    static constexpr std::chrono::hours kHour{1};
    const stdfs::file_time_type kTime = stdfs::file_time_type::clock::now() - 24 * kHour;
};

TEST_F(ParallelCopyTest, LogCountersAndTargetAreThoseOfOneFileAtATime) {
    const Scenario scenarios[] = {
        {"vorhandene überspringen", 0, false, 0, 0},
        {"daneben kopieren, Datum prüfen", 1, true, 0, 0},
        {"überschreiben", 2, false, 0, 0},
        {"STOPP bei Datei 150", 0, false, 0, 150},
        {"PAUSE bei Datei 40", 2, true, 40, 0},
    };
    OneAtATimeFileSystem oneAtATime(*m_fileSystem);
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        const Outcome inTurn = runWith(oneAtATime, scenario);
        const Outcome parallel = runWith(*m_fileSystem, scenario);
        EXPECT_EQ(parallel.log, inTurn.log);
        EXPECT_EQ(parallel.counters, inTurn.counters);
        EXPECT_EQ(parallel.end, inTurn.end);
        EXPECT_EQ(parallel.files, inTurn.files);
        // The runs did something worth comparing.
        EXPECT_GT(parallel.counters.CopiedCount, 100);
        EXPECT_EQ(parallel.counters.ErrorCount, 1);
    }
}

// A file and a folder that meet at one target name (the root's text cut from
// "Daten/bank" and from "Datenbank/x1.txt"): the first in the list lands, the
// other fails, whether the file is small or long, with workers or without.
TEST_F(ParallelCopyTest, AFileAndAFolderOfOneNameComeOutInTheListsOrder) {
    m_settings.Edit_SetRoot = m_dir / "src/Daten";
    OneAtATimeFileSystem oneAtATime(*m_fileSystem);
    for (const std::size_t size : {std::size_t{10}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        writeSource("Daten/bank", std::string(size, 'b'));
        writeSource("Datenbank/x1.txt", "x1");
        const Scenario scenario{"", 0, false, 0, 0};
        const Outcome inTurn = runWith(oneAtATime, scenario);
        const Outcome parallel = runWith(*m_fileSystem, scenario);
        EXPECT_EQ(parallel.log, inTurn.log);
        EXPECT_EQ(parallel.counters, inTurn.counters);
        EXPECT_EQ(parallel.files, inTurn.files);
        EXPECT_EQ(parallel.files.at("bank"), std::string(size, 'b'));
        EXPECT_EQ(parallel.files.count("bank/x1.txt"), 0u);
    }
}

// A copy on a worker that does not come back (a share that stopped
// answering): while the run waits for it, the user's events go on, and
// PAUSE or STOPP clicked then act once it is back, each once, with the report.
TEST_F(ParallelCopyTest, WhileACopyHeldStallsTheUsersEventsGoOn) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "STOPP" : "PAUSE");
        writeSource("d0/stalled.txt", "erst nach dem Warten");
        stdfs::remove_all(m_dir / "dst");
        StallingFileSystem share(*m_fileSystem);
        BackupRun run(RunServices{share, *m_collator, m_clock, m_random, m_host});
        int roundsStalled = 0;
        int roundsPaused = 0;
        m_host.onProcessEvents = [&](int) {
            if (run.pauseRequested() && !share.stalled() && ++roundsPaused == 20) {
                run.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
            }
            if (!share.stalled()) return;
            if (++roundsStalled == 1) {
                run.Panel_PauseStoppBackupClick(stop ? PauseStopPanel::Stopp
                                                     : PauseStopPanel::Pause);
            }
            // Past the file at hand, the run only waits for the copies held.
            if (roundsStalled == 10) share.answer();
        };
        // Should the run not call back while it waits, the copy comes back after 10 s.
        std::atomic<bool> ended = false;
        std::thread fallback([&share, &ended] {
            for (int n = 0; n < 1000 && !ended; ++n) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            share.answer();
        });
        const RunResult result = run.RahmenPanel_StartBackupClick(m_settings);
        ended = true;
        fallback.join();

        EXPECT_GE(roundsStalled, 10);
        EXPECT_EQ(test::readFile(target("d0/stalled.txt")), "erst nach dem Warten");
        const std::vector<std::string> lines = fileLines(result.log);
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(), "Kopiert [" + source("d0/stalled.txt") + "]"),
            1);
        const auto count = [&result](const std::string& text) {
            return std::count_if(result.log.begin(), result.log.end(), [&](std::string_view line) {
                return line.find(text) != std::string_view::npos;
            });
        };
        EXPECT_EQ(count("durch einen Benutzer abgebrochen!"), stop ? 1 : 0);
        EXPECT_EQ(count("Kaffepause eingelegt .."), stop ? 0 : 1);
        EXPECT_EQ(count(".. Kaffepause beendet :-)"), stop ? 0 : 1);
        EXPECT_EQ(result.end, stop ? RunEnd::Stopped : RunEnd::Completed);
        EXPECT_EQ(result.counters.CopiedCount > 300, !stop);
        EXPECT_TRUE(m_host.report);
        stdfs::remove(source("d0/stalled.txt"));
    }
}

// The files held behind a copy are few: among files that are all skipped, a
// copy lands long before the run ends, and its line comes in its place.
TEST_F(ParallelCopyTest, ACopyAmongSkippedFilesLandsWithinTheFilesHeld) {
    prepareTarget();
    stdfs::remove_all(target("d2/f_11"));
    start();
    stdfs::remove(target("d0/b"));
    m_host.calls.clear();
    bool landed = false;
    m_host.onProcessEvents = [&](int) {
        if (m_host.callsStartingWith("status: Kopieren").size() == 100) {
            landed = stdfs::exists(target("d0/b"));
        }
    };
    const RunResult result = start();
    EXPECT_TRUE(landed);
    EXPECT_EQ(result.counters.CopiedCount, 1);
    const std::vector<std::string> lines = fileLines(result.log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Kopiert [" + source("d0/b") + "]");
}

}  // namespace
}  // namespace halvaro::run
