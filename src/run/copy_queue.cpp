/*
 * Passes copies from the run's thread to worker threads and gives the files back in the order they
 * were added. addCopy gathers jobs, send hands them over, work writes them, and take waits for the
 * front file. m_held owns the files while plain pointers to them travel through the other lists,
 * so a file may leave it only after its write has ended.
 */
#include "run/copy_queue.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "run/progress_display.h"

namespace halvaro::run {

namespace {

// Copies handed to the workers at once.
constexpr std::size_t kBatch = 8;

// Tells the workers what the run's thread awaits for as long as it waits,
// however the wait ends. Made and dropped under the queue's lock.
template <typename T>
class Awaiting {
public:
    Awaiting(T& awaited, T value) : m_awaited(awaited) { m_awaited = value; }
    ~Awaiting() { m_awaited = T{}; }
    Awaiting(const Awaiting&) = delete;
    Awaiting& operator=(const Awaiting&) = delete;

private:
    T& m_awaited;
};

}  // namespace

CopyQueue::CopyQueue(unsigned workers, std::size_t capacity, const ThreadStarter& start)
    : m_capacity(capacity) {
    // Reserved first, so that no push_back has to allocate while it holds a running thread.
    m_threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            m_threads.push_back(start([this] { work(); }));
        } catch (const std::system_error&) {
            // No thread to spare (a process limit): fewer workers, down to none.
            break;
        }
    }
}

std::thread CopyQueue::startThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

CopyQueue::~CopyQueue() {
    {
        std::lock_guard lock(m_mutex);
        // Jobs not yet begun are dropped, so each worker ends after its present write. The joins
        // must come before m_held is destroyed, as a worker still points into it.
        m_jobs.clear();
        m_ending = true;
    }
    m_jobWaiting.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void CopyQueue::addDecided(int index, std::string source, FileDecision decision) {
    auto held = std::make_unique<Held>();
    held->entry.index = index;
    held->entry.source = std::move(source);
    held->entry.decision = std::move(decision);
    m_held.push_back(std::move(held));
}

// Call it only while handsOut() is true: without a worker nobody writes the job, and a waiting
// take would not end.
void CopyQueue::addCopy(int index, std::string source, std::string key,
                        std::unique_ptr<WriteJob> job) {
    auto held = std::make_unique<Held>();
    held->entry.index = index;
    held->entry.source = std::move(source);
    held->entry.job = std::move(job);
    held->key = std::move(key);
    held->written = false;
    m_names.insert(held->key);
    m_unsent.push_back(held.get());
    m_held.push_back(std::move(held));
    if (m_unsent.size() >= kBatch) send();
}

void CopyQueue::waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
    constexpr std::chrono::nanoseconds kRound{kDisplayInterval};
    while (!m_jobWritten.wait_for(lock, kRound, done)) {
        if (!m_whileWaiting) continue;
        lock.unlock();
        try {
            m_whileWaiting();
        } catch (...) {
            // Locked again before the exception leaves, since the caller's Awaiting clears its
            // value under the lock.
            lock.lock();
            throw;
        }
        lock.lock();
    }
}

void CopyQueue::awaitRoom() {
    send();
    std::unique_lock lock(m_mutex);
    const Awaiting room(m_awaitingRoom, true);
    // With a capacity of 32 the wait ends once 16 or fewer copies are unwritten.
    waitUntil(lock, [this] { return m_writing <= m_capacity / 2; });
}

void CopyQueue::send() {
    if (m_unsent.empty()) return;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.insert(m_jobs.end(), m_unsent.begin(), m_unsent.end());
        // Raised under the same lock that adds the jobs; otherwise a quick worker could lower the
        // unsigned count below zero.
        m_writing += m_unsent.size();
    }
    m_unsent.clear();
    m_jobWaiting.notify_all();
}

std::optional<CopyQueue::Entry> CopyQueue::take(bool wait) {
    if (m_held.empty()) return std::nullopt;
    Held& front = *m_held.front();
    // The front copy may still sit in an unsent batch of fewer than eight, and waiting for it
    // would then never end.
    if (wait) send();
    {
        std::unique_lock lock(m_mutex);
        if (!front.written && !wait) return std::nullopt;
        const Awaiting<const Held*> copy(m_awaitedCopy, &front);
        waitUntil(lock, [&front] { return front.written; });
    }
    const std::unique_ptr<Held> held = std::move(m_held.front());
    m_held.pop_front();
    // Erases through an iterator to remove one entry; erasing by key would also drop other held
    // copies of that name.
    if (held->entry.job) m_names.erase(m_names.find(held->key));
    if (held->failure) std::rethrow_exception(held->failure);
    return std::move(held->entry);
}

void CopyQueue::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_jobWaiting.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
        if (m_jobs.empty()) return;
        Held* job = m_jobs.front();
        m_jobs.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            job->entry.job->write();
        } catch (...) {
            // Kept for take to rethrow on the run's thread; an exception leaving a worker's
            // function would end the program.
            failure = std::current_exception();
        }
        lock.lock();
        job->failure = failure;
        job->written = true;
        --m_writing;
        // Woken only for what it waits for.
        if (job == m_awaitedCopy || (m_awaitingRoom && m_writing <= m_capacity / 2)) {
            m_jobWritten.notify_one();
        }
    }
}

}  // namespace halvaro::run
