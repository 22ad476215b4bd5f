#include "run/copy_queue.h"

#include <algorithm>
#include <utility>

namespace halvaro::run {

CopyQueue::CopyQueue(unsigned workers, std::size_t capacity) : m_capacity(capacity) {
    for (unsigned i = 0; i < workers; ++i) m_threads.emplace_back([this] { work(); });
}

CopyQueue::~CopyQueue() {
    {
        std::lock_guard lock(m_mutex);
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

void CopyQueue::addCopy(int index, std::string source, std::string folded,
                        std::unique_ptr<fs::StagedCopy> copy) {
    auto held = std::make_unique<Held>();
    held->entry.index = index;
    held->entry.source = std::move(source);
    held->entry.copy = std::move(copy);
    held->folded = std::move(folded);
    held->written = false;
    m_names.insert(held->folded);
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(held.get());
    }
    m_held.push_back(std::move(held));
    m_jobWaiting.notify_one();
}

std::optional<CopyQueue::Entry> CopyQueue::take(bool wait) {
    if (m_held.empty()) return std::nullopt;
    Held& front = *m_held.front();
    {
        std::unique_lock lock(m_mutex);
        if (!front.written && !wait) return std::nullopt;
        m_jobWritten.wait(lock, [&front] { return front.written; });
    }
    const std::unique_ptr<Held> held = std::move(m_held.front());
    m_held.pop_front();
    if (held->entry.copy) m_names.erase(m_names.find(held->folded));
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
            job->entry.copy->write();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        job->failure = failure;
        job->written = true;
        m_jobWritten.notify_all();
    }
}

unsigned copyWorkerCount() {
    // The kernel's copy work is what they share out: more threads than
    // processors only wait for each other.
    return std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
}

}  // namespace halvaro::run
