#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "fs/error.h"
#include "run/copy_decision.h"

namespace halvaro::run {

// A file's copy as the queue hands it to a worker thread: written there,
// finished back on the thread that added it.
class WriteJob {
public:
    virtual ~WriteJob() = default;
    // Writes the copy, unpublished. Runs at most once, on a worker thread, and
    // touches nothing the adding thread uses meanwhile; may throw.
    virtual void write() = 0;
    // On the adding thread, once write() is done: publishes the copy and
    // gives the outcome. A job dropped without it leaves nothing published.
    virtual fs::Error finish() = 0;
};

// The files of the copy loop between their decision and their line in the
// log. Copies of small files are written by worker threads while the loop
// decides the next files; the files come out in the order they went in, so
// that the log, the counters and the publishing keep the order of the list.
// Every call comes from one thread, the run's; the workers only write.
class CopyQueue {
public:
    // A file whose outcome is known, or whose copy is written and waits to be finished.
    struct Entry {
        int index = 0;
        std::string source;
        std::optional<FileDecision> decision;  // set: decided without a copy
        std::unique_ptr<WriteJob> job;         // otherwise
    };

    // Starts a thread running its argument; throws std::system_error when the
    // system has no thread to spare.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // Up to `workers` threads, as many as `start` can start (0: nothing is
    // handed out, the run copies one file at a time); at most `capacity`
    // files held.
    CopyQueue(unsigned workers, std::size_t capacity, const ThreadStarter& start = startThread);
    // Waits for the writes running; copies not taken out are dropped unpublished.
    ~CopyQueue();
    CopyQueue(const CopyQueue&) = delete;
    CopyQueue& operator=(const CopyQueue&) = delete;

    // Calls `call` on the run's thread whenever a wait in awaitRoom or take
    // has lasted kDisplayInterval, and again after each further interval, so
    // that the program's events go on while copies are written (a drive
    // that stops answering keeps its copies waiting). `call` may throw: the
    // wait then ends with its exception.
    void callWhileWaiting(std::function<void()> call) { m_whileWaiting = std::move(call); }

    bool handsOut() const { return !m_threads.empty(); }
    bool empty() const { return m_held.empty(); }
    bool full() const { return m_held.size() >= m_capacity; }
    // Whether a copy held goes to the target name `key` (as the target tells
    // names apart: case folded where it folds case).
    bool holds(const std::string& key) const { return m_names.contains(key); }

    void addDecided(int index, std::string source, FileDecision decision);
    // Hands out the writing of `job`, file `index`'s copy to target name `key`.
    void addCopy(int index, std::string source, std::string key, std::unique_ptr<WriteJob> job);

    // Waits until at most half the capacity is still being written: the
    // run's thread and the workers wake each other seldom.
    void awaitRoom();

    // The first file held once its outcome is there: with `wait` it waits for
    // its copy to be written, without it gives nothing while it is written.
    // Nothing when empty. A write that threw throws here.
    std::optional<Entry> take(bool wait);

    // The system's own way to start a thread.
    static std::thread startThread(std::function<void()> body);

private:
    // A file held. Its entry and key belong to the run's thread, but for the
    // job's write(), which one worker runs between taking it from m_jobs and
    // setting `written`.
    struct Held {
        Entry entry;
        std::string key;
        bool written = true;         // m_mutex
        std::exception_ptr failure;  // m_mutex; set by the worker with `written`
    };

    // Hands the copies added since the last time to the workers.
    void send();
    // Waits under `lock` until `done`, calling m_whileWaiting between the
    // rounds without the lock.
    void waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
    // A worker's loop: writes the jobs handed out until the queue ends.
    void work();

    // Fixed from the start: the workers read it too.
    const std::size_t m_capacity;
    // The run's thread alone.
    std::function<void()> m_whileWaiting;

    // The run's thread alone, without a lock.
    std::deque<std::unique_ptr<Held>> m_held;
    std::unordered_multiset<std::string> m_names;
    // Added, not yet handed to the workers: they are woken once for a few.
    std::vector<Held*> m_unsent;

    // Shared with the workers, under m_mutex.
    std::mutex m_mutex;
    // The workers wait here for m_jobs or m_ending (notify_all: any may take).
    std::condition_variable m_jobWaiting;
    // Only the run's thread waits here (for m_awaitedCopy, or for room), woken by
    // notify_one for that alone. No wake-up is lost: it sets what it awaits
    // under m_mutex before it waits, every write ends under m_mutex by testing
    // that, and after each round of m_whileWaiting (without the lock) it tests
    // again before it waits.
    std::condition_variable m_jobWritten;
    // The copies handed out and not yet taken by a worker.
    std::deque<Held*> m_jobs;
    // The copies handed out and not yet written.
    std::size_t m_writing = 0;
    const Held* m_awaitedCopy = nullptr;
    bool m_awaitingRoom = false;
    bool m_ending = false;

    // Started in the constructor and joined in the destructor, on the run's thread.
    std::vector<std::thread> m_threads;
};

}  // namespace halvaro::run
