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

#include "fs/file_copy.h"
#include "run/copy_decision.h"

namespace halvaro::run {

// The files of the copy loop between their decision and their line in the
// log. Copies of small files are written by worker threads while the loop
// decides the next files; the files come out in the order they went in, so
// that the log, the counters and the publishing keep the order of the list.
class CopyQueue {
public:
    // A file whose outcome is known, or whose copy is written and waits to be finished.
    struct Entry {
        int index = 0;
        std::string source;
        std::optional<FileDecision> decision;  // set: decided without a copy
        std::unique_ptr<fs::StagedCopy> copy;  // otherwise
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

    bool handsOut() const { return !m_threads.empty(); }
    bool empty() const { return m_held.empty(); }
    bool full() const { return m_held.size() >= m_capacity; }
    // Whether a copy held goes to the target name `key` (as the target tells
    // names apart: case folded where it folds case).
    bool holds(const std::string& key) const { return m_names.contains(key); }

    void addDecided(int index, std::string source, FileDecision decision);
    // Hands out the writing of `copy` (opened) of file `index` to target name `key`.
    void addCopy(int index, std::string source, std::string key,
                 std::unique_ptr<fs::StagedCopy> copy);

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
    struct Held {
        Entry entry;
        std::string key;
        bool written = true;  // under m_mutex
        std::exception_ptr failure;
    };

    // Hands the copies added since the last time to the workers.
    void send();
    void work();

    std::size_t m_capacity;
    std::deque<std::unique_ptr<Held>> m_held;
    std::unordered_multiset<std::string> m_names;
    // Added, not yet handed to the workers: they are woken once for a few.
    std::vector<Held*> m_unsent;

    std::mutex m_mutex;
    std::condition_variable m_jobWaiting;
    std::condition_variable m_jobWritten;
    // Under m_mutex: the copies handed out and not yet taken by a worker, those
    // not yet written, and what the run's thread waits for.
    std::deque<Held*> m_jobs;
    std::size_t m_writing = 0;
    const Held* m_awaitedCopy = nullptr;
    bool m_awaitingRoom = false;
    bool m_ending = false;

    std::vector<std::thread> m_threads;
};

// How many threads write small copies on this machine.
unsigned copyWorkerCount();

}  // namespace halvaro::run
