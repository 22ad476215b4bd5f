#include "run/copy_queue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "fs/file_copy.h"
#include "support/temp_dir.h"

namespace halvaro::run {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// Ends the test program when the scope it guards has not ended after 20
// seconds: a lost wake-up would otherwise hang the test until ctest gives up.
class Watchdog {
public:
    explicit Watchdog(const char* what)
        : m_thread([this, what] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, 20s, [this] { return m_ended; })) {
                  std::fprintf(stderr, "%s: never woken\n", what);
                  std::fflush(stderr);
                  std::_Exit(EXIT_FAILURE);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_ended = false;
    std::thread m_thread;
};

// The gates of the test's jobs: a job's write ends once the test opens its
// gate. Notes what became of each job.
class Gates {
public:
    void open(int id) {
        {
            std::lock_guard lock(m_mutex);
            m_open.insert(id);
        }
        m_changed.notify_all();
    }
    void openAll() {
        {
            std::lock_guard lock(m_mutex);
            m_allOpen = true;
        }
        m_changed.notify_all();
    }
    // Waits until job `id`'s write has begun.
    void awaitStarted(int id) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started.contains(id); });
    }

    void started(int id) {
        std::unique_lock lock(m_mutex);
        m_started.insert(id);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_allOpen || m_open.contains(id); });
    }
    void written() {
        std::lock_guard lock(m_mutex);
        ++m_written;
    }
    void finished(int id) {
        std::lock_guard lock(m_mutex);
        m_finished.push_back(id);
    }
    void dropped(int id, bool midWrite) {
        std::lock_guard lock(m_mutex);
        m_dropped.insert(id);
        if (midWrite) ++m_droppedMidWrite;
    }

    int writtenCount() {
        std::lock_guard lock(m_mutex);
        return m_written;
    }
    std::vector<int> finishedJobs() {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    // The jobs dropped unfinished.
    std::set<int> droppedJobs() {
        std::lock_guard lock(m_mutex);
        return m_dropped;
    }
    // How many of them were dropped in the middle of their write.
    int droppedMidWrite() {
        std::lock_guard lock(m_mutex);
        return m_droppedMidWrite;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<int> m_open;
    bool m_allOpen = false;
    std::set<int> m_started;
    int m_written = 0;
    std::vector<int> m_finished;
    std::set<int> m_dropped;
    int m_droppedMidWrite = 0;
};

// A write that ends when its gate opens, and then throws when told to.
class GatedJob final : public WriteJob {
public:
    GatedJob(Gates& gates, int id, bool throws = false)
        : m_gates(gates), m_id(id), m_throws(throws) {}
    ~GatedJob() override {
        if (!m_finished) m_gates.dropped(m_id, m_writing);
    }
    void write() override {
        m_writing = true;
        m_gates.started(m_id);
        m_gates.written();
        m_writing = false;
        m_written = true;
        if (m_throws) throw std::runtime_error("Platte voll");
    }
    // Fails when its write has not ended.
    fs::Error finish() override {
        m_finished = true;
        m_gates.finished(m_id);
        return m_written ? fs::Error() : fs::Error::of(fs::ErrorKind::Other);
    }

private:
    Gates& m_gates;
    int m_id;
    bool m_throws;
    bool m_writing = false;
    bool m_written = false;
    bool m_finished = false;
};

std::unique_ptr<WriteJob> gated(Gates& gates, int id, bool throws = false) {
    return std::make_unique<GatedJob>(gates, id, throws);
}

FileDecision decided(const std::string& text) { return {text, false, false}; }

// Files come out in the order they went in, whatever order their copies are
// written in: a decided file at once, a copy once it is written; a target
// name stays held while any copy to it is.
TEST(CopyQueueTest, FilesComeOutInTheOrderTheyWentIn) {
    Gates gates;
    CopyQueue queue(3, 8);
    ASSERT_TRUE(queue.handsOut());
    queue.addDecided(0, "a", decided("gleich"));
    queue.addCopy(1, "b", "B", gated(gates, 1));
    queue.addCopy(2, "c", "C", gated(gates, 2));
    queue.addDecided(3, "d", decided("gesperrt"));
    queue.addCopy(4, "e", "B", gated(gates, 4));
    queue.addCopy(5, "f", "F", gated(gates, 5));
    EXPECT_TRUE(queue.holds("B"));
    EXPECT_FALSE(queue.holds("b"));

    std::optional<CopyQueue::Entry> first = queue.take(false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(first->decision->logText, "gleich");
    EXPECT_FALSE(queue.take(false)) << "the copy of file 1 is not written yet";

    std::thread opener([&] {
        for (const int id : {5, 4, 2, 1}) {
            std::this_thread::sleep_for(20ms);
            gates.open(id);
        }
    });
    std::vector<int> order;
    {
        Watchdog watchdog("take(true) of a copy being written");
        while (std::optional<CopyQueue::Entry> entry = queue.take(true)) {
            order.push_back(entry->index);
            if (entry->index == 1) {
                EXPECT_TRUE(queue.holds("B")) << "file 4 goes there too";
            }
            if (entry->job) {
                EXPECT_EQ(entry->job->finish(), fs::Error());
            } else {
                EXPECT_EQ(entry->source, "d");
            }
        }
    }
    opener.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(queue.holds("B"));
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(gates.finishedJobs(), (std::vector<int>{1, 2, 4, 5}));
}

// The queue is full at its capacity; waiting for room ends once no more than
// half of it is still being written, not before and not later.
TEST(CopyQueueTest, RoomComesWhenHalfTheCapacityIsWritten) {
    Gates gates;
    CopyQueue queue(3, 4);
    for (int id = 0; id < 4; ++id) {
        EXPECT_FALSE(queue.full());
        queue.addCopy(id, "q" + std::to_string(id), "Z" + std::to_string(id), gated(gates, id));
    }
    EXPECT_TRUE(queue.full());

    std::promise<void> back;
    std::thread opener([&gates, returned = back.get_future()] {
        std::this_thread::sleep_for(50ms);
        gates.open(0);
        gates.open(1);
        // A wait that needs more than these two would end only now.
        returned.wait_for(2s);
        gates.openAll();
    });
    int writtenAtRoom = 0;
    {
        Watchdog watchdog("awaitRoom");
        queue.awaitRoom();
        writtenAtRoom = gates.writtenCount();
        back.set_value();
    }
    opener.join();
    EXPECT_EQ(writtenAtRoom, 2);
    EXPECT_TRUE(queue.full()) << "room is made by taking files out";
    int taken = 0;
    while (std::optional<CopyQueue::Entry> entry = queue.take(true)) {
        EXPECT_EQ(entry->job->finish(), fs::Error());
        ++taken;
    }
    EXPECT_EQ(taken, 4);
}

// A write that throws throws from take, at its place in the order; the files
// after it still come out.
TEST(CopyQueueTest, AWriteThatThrowsReachesTake) {
    Gates gates;
    gates.openAll();
    CopyQueue queue(2, 8);
    queue.addCopy(0, "a", "A", gated(gates, 0));
    queue.addCopy(1, "b", "B", gated(gates, 1, true));
    queue.addDecided(2, "c", decided("übersprungen"));
    Watchdog watchdog("take(true) of a write that throws");
    std::optional<CopyQueue::Entry> entry = queue.take(true);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->index, 0);
    EXPECT_EQ(entry->job->finish(), fs::Error());
    try {
        queue.take(true);
        ADD_FAILURE() << "take gave file 1 as if it were written";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Platte voll");
    }
    EXPECT_FALSE(queue.holds("B"));
    entry = queue.take(true);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->index, 2);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(gates.droppedJobs(), std::set<int>{1});
}

// While the run's thread waits for a copy or for room, the queue calls back
// again and again on that thread, so the program's events go on: here the
// call back itself lets the write end. A call back that throws ends the wait
// with its exception and leaves the file held, to be taken later.
TEST(CopyQueueTest, AWaitCallsBackOnTheWaitingThreadUntilTheCopyIsWritten) {
    Gates gates;
    CopyQueue queue(2, 2);
    const std::thread::id waiting = std::this_thread::get_id();
    int calls = 0;
    bool onWaitingThread = true;
    const int openAt = 3;
    int throwAt = -1;
    queue.callWhileWaiting([&] {
        onWaitingThread = onWaitingThread && std::this_thread::get_id() == waiting;
        if (++calls == openAt) gates.open(0);
        if (calls == throwAt) throw std::runtime_error("Abbruch im Warten");
    });
    queue.addCopy(0, "a", "A", gated(gates, 0));
    queue.addCopy(1, "b", "B", gated(gates, 1));
    Watchdog watchdog("a wait that calls back");
    queue.awaitRoom();
    const int callsAtRoom = calls;
    // The worker may take a moment after the gate opens: the call back goes on meanwhile.
    EXPECT_GE(callsAtRoom, 3) << "room once copy 0 is written";
    std::optional<CopyQueue::Entry> entry = queue.take(true);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->index, 0);
    EXPECT_EQ(calls, callsAtRoom) << "a copy written is taken without waiting";

    // Copy 1's gate stays shut until its wait has ended by the exception.
    throwAt = calls + 7;
    try {
        queue.take(true);
        ADD_FAILURE() << "the wait outlived its call back's exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Abbruch im Warten");
    }
    EXPECT_EQ(calls, throwAt);
    EXPECT_TRUE(queue.holds("B"));
    gates.open(1);
    entry = queue.take(true);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->index, 1);
    EXPECT_EQ(entry->job->finish(), fs::Error());
    EXPECT_TRUE(onWaitingThread);
}

// When the queue goes it waits for the write running, and writes nothing
// more: a job is never dropped in the middle of its write.
TEST(CopyQueueTest, GoingWaitsForTheWriteRunningAndStartsNoOther) {
    Gates gates;
    Watchdog watchdog("the queue's end");
    auto queue = std::make_unique<CopyQueue>(1, 4);
    queue->addCopy(0, "a", "A", gated(gates, 0));
    queue->addCopy(1, "b", "B", gated(gates, 1));
    queue->awaitRoom();  // hands both out; two of four are room enough
    gates.awaitStarted(0);
    std::thread opener([&gates] {
        std::this_thread::sleep_for(50ms);
        gates.open(0);
    });
    queue.reset();
    opener.join();
    EXPECT_EQ(gates.writtenCount(), 1);
    EXPECT_EQ(gates.droppedJobs(), (std::set<int>{0, 1}));
    EXPECT_EQ(gates.droppedMidWrite(), 0);
}

// A real copy as the run hands it out.
class StagedJob final : public WriteJob {
public:
    StagedJob(fs::FileSystem& fileSystem, fs::TargetRoot& root, const std::string& source,
              const std::string& name)
        : m_copy(fileSystem, root,
                 {source, nullptr, name, fs::CollisionRule::Refuse, UINT64_MAX, {}, false, {}}) {
        m_copy.open();
    }
    void write() override { m_copy.write(); }
    fs::Error finish() override { return m_copy.finish(); }

private:
    fs::StagedCopy m_copy;
};

// Real copies in a target folder: what is taken out and finished is there,
// whole; what the queue still held when it went, written or not, leaves no
// trace, not even a hidden temporary.
class StagedCopyQueueTest : public ::testing::Test {
protected:
    StagedCopyQueueTest() {
        EXPECT_EQ(m_fileSystem->openTargetRoot(m_dir.makeDir("ziel"), m_root), fs::Error());
    }

    std::unique_ptr<WriteJob> job(int i) {
        const std::string name = "datei" + std::to_string(i) + ".txt";
        const std::string source = m_dir.writeFile("quelle/" + name, "Inhalt " + std::to_string(i));
        return std::make_unique<StagedJob>(*m_fileSystem, *m_root, source, name);
    }

    TempDir m_dir;
    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    std::unique_ptr<fs::TargetRoot> m_root;
};

TEST_F(StagedCopyQueueTest, CopiesNotTakenOutAreDroppedUnpublished) {
    {
        CopyQueue queue(2, 32);
        for (int i = 0; i < 10; ++i) queue.addCopy(i, "", std::to_string(i), job(i));
        for (int i = 0; i < 3; ++i) {
            std::optional<CopyQueue::Entry> entry = queue.take(true);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->job->finish(), fs::Error());
        }
        // Written, most of them, but never finished; and three never handed out.
        for (int i = 10; i < 13; ++i) queue.addCopy(i, "", std::to_string(i), job(i));
    }
    EXPECT_EQ(test::namesIn(m_dir / "ziel"),
              (std::vector<std::string>{"datei0.txt", "datei1.txt", "datei2.txt"}));
    EXPECT_EQ(test::readFile(m_dir / "ziel/datei2.txt"), "Inhalt 2");
}

// Starts the first `room` threads and then fails as a process limit makes it fail.
CopyQueue::ThreadStarter startingOnly(unsigned room) {
    // The count lives in the closure, so the lambda must be mutable; with room 1 the first call
    // returns a thread and the second throws.
    return [room, started = 0U](std::function<void()> body) mutable {
        if (started == room) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        ++started;
        return std::thread(std::move(body));
    };
}

// A system without threads to spare gives fewer workers, down to none, and
// what goes through the queue still comes out whole, in order.
TEST_F(StagedCopyQueueTest, WorksWithTheWorkersTheSystemGives) {
    for (const unsigned room : {0U, 1U, 3U}) {
        SCOPED_TRACE(room);
        for (const std::string& name : test::namesIn(m_dir / "ziel")) {
            std::remove((m_dir / "ziel/" + name).c_str());
        }
        CopyQueue queue(3, 4, startingOnly(room));
        EXPECT_EQ(queue.handsOut(), room > 0);
        std::vector<int> order;
        for (int i = 0; i < 10; ++i) {
            std::unique_ptr<WriteJob> copy = job(i);
            if (!queue.handsOut()) {
                copy->write();
                ASSERT_EQ(copy->finish(), fs::Error());
                order.push_back(i);
                continue;
            }
            queue.addCopy(i, "", std::to_string(i), std::move(copy));
            if (queue.full()) queue.awaitRoom();
            while (std::optional<CopyQueue::Entry> entry = queue.take(false)) {
                ASSERT_EQ(entry->job->finish(), fs::Error());
                order.push_back(entry->index);
            }
        }
        while (std::optional<CopyQueue::Entry> entry = queue.take(true)) {
            ASSERT_EQ(entry->job->finish(), fs::Error());
            order.push_back(entry->index);
        }
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(test::readFile(m_dir / "ziel/datei7.txt"), "Inhalt 7");
    }
}

}  // namespace
}  // namespace halvaro::run
