#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "fs/file_system.h"

namespace halvaro::fs {

// Runs calls of one thread, the owner, on a helper thread of its own while
// the owner waits and calls `whileWaiting` after each `interval` of waiting:
// a drive that stops answering holds the helper, not the owner. The helper
// may ask the owner to run a call of its own (a copy's progress) while the
// owner waits. Calls may nest: one made inside `whileWaiting` runs after the
// one waited for. Calls from any other thread run on that thread at once.
class CallHelper {
public:
    // The thread that makes the object is the owner.
    CallHelper(std::function<void()> whileWaiting, std::chrono::nanoseconds interval);
    // Waits for the call running, if any.
    ~CallHelper();
    CallHelper(const CallHelper&) = delete;
    CallHelper& operator=(const CallHelper&) = delete;

    // Runs `body` as described above and gives its result; its exception is
    // thrown here.
    template <typename Body>
    std::invoke_result_t<Body&> run(Body&& body) {
        using Result = std::invoke_result_t<Body&>;
        if (!m_handingOff || !onOwner()) return body();
        if constexpr (std::is_void_v<Result>) {
            handOff([&body] { body(); });
        } else {
            std::optional<Result> result;
            handOff([&body, &result] { result.emplace(body()); });
            return std::move(*result);
        }
    }

    // Runs `body` on the owner when called on the helper, while the owner
    // waits for the helper's call; elsewhere at once.
    template <typename Body>
    std::invoke_result_t<Body&> onOwnerThread(Body&& body) {
        using Result = std::invoke_result_t<Body&>;
        if (std::this_thread::get_id() != m_helperId) return body();
        if constexpr (std::is_void_v<Result>) {
            callBack([&body] { body(); });
        } else {
            std::optional<Result> result;
            callBack([&body, &result] { result.emplace(body()); });
            return std::move(*result);
        }
    }

    // Runs `body` later on the helper, after the calls before it, when called
    // on the owner (which does not wait for it); elsewhere at once. Its
    // exception is dropped.
    void post(std::function<void()> body);

    bool onOwner() const { return std::this_thread::get_id() == m_ownerId; }

    // Off: every call runs at once on the thread that makes it, as from any
    // other thread. Set by the owner between runs, so that calls to drives
    // that cannot hang cost no hand-off. On at first.
    void setHandingOff(bool on) { m_handingOff = on; }
    bool handingOff() const { return m_handingOff; }

private:
    struct Call {
        std::function<void()> body;
        std::exception_ptr failure;
        // Set under m_mutex once `body` is over; read without it by a waiter that spins.
        std::atomic<bool> done = false;
        // Posted: nobody waits for it, and it goes once it has run.
        bool posted = false;
    };

    // Waits without sleeping, briefly, until `ready`: a thread put to sleep and
    // woken for each call would cost far more than a look at a file.
    template <typename Ready>
    static bool spinUntil(const Ready& ready) {
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (unsigned round = 0; !ready(); ++round) {
            // The answer is often there within a microsecond; after that the
            // core goes to others now and then, as on a busy machine the
            // thread waited for may need it.
            if (round < kRoundsWithoutYield) continue;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::yield();
        }
        return true;
    }
    static constexpr std::chrono::microseconds kSpin{100};
    static constexpr unsigned kRoundsWithoutYield = 2000;

    void handOff(std::function<void()> body);
    void callBack(std::function<void()> body);
    void serve();
    // Runs the first call waiting, taken under `lock`.
    void serveFirst(std::unique_lock<std::mutex>& lock);

    const std::function<void()> m_whileWaiting;
    const std::chrono::nanoseconds m_interval;
    const std::thread::id m_ownerId;
    std::thread::id m_helperId;

    std::mutex m_mutex;
    // The helper waits here for calls, or the end, or its call back done.
    std::condition_variable m_callWaiting;
    // The owner waits here for its calls done, or the helper's call back.
    std::condition_variable m_answered;
    std::deque<Call*> m_calls;
    // How many calls m_calls holds, for the helper's look without the lock.
    std::atomic<std::size_t> m_queued = 0;
    // Written under m_mutex; read without it by the owner that spins.
    std::atomic<Call*> m_back = nullptr;
    bool m_ending = false;
    // Read and written by the owner alone.
    bool m_handingOff = true;
    std::thread m_helper;
};

// True for a file system whose calls may wait on a server or a daemon that
// can stop answering (network shares, FUSE), by its mount table type; also
// for an unknown one.
bool mayStopAnswering(std::string_view mountType);

// A file system whose calls from the owner of `helper` (the window's thread)
// run on its helper thread, also those on the target roots, files and run
// scopes it opens, and their closing; a copy's progress is told on the owner.
// The copy workers' calls pass straight through. What `inner` gives stays
// what it is: results and errors are those of `inner`.
class HandOffFileSystem final : public FileSystem {
public:
    HandOffFileSystem(FileSystem& inner, CallHelper& helper) : m_inner(inner), m_helper(helper) {}

    PathStyle pathStyle() const override { return m_inner.pathStyle(); }
    bool filesOnAnyThread() const override { return m_inner.filesOnAnyThread(); }
    std::unique_ptr<RunScope> beginRun(const std::string& jobName) override;
    Error listDirectory(const std::string& dir, std::vector<DirEntry>& out) override;
    bool isDirectory(const std::string& path) override;
    bool fileExists(const std::string& path) override;
    bool folderId(const std::string& path, FileId& out) override;
    bool onPseudoFileSystem(const FileId& folder) override;
    bool onUnpluggedDrive(const std::string& path) override;
    DriveIdentity driveIdentity(const std::string& path) override;
    TargetTraits targetTraits(const std::string& folder) override;
    TargetTraits targetTraitsByLooking(const std::string& folder) override;
    Error mayWriteInto(const std::string& folder) override;
    std::optional<std::uint64_t> fileSize(const std::string& path) override;
    Error createDirectories(const std::string& path) override;
    InUseResult isFileInUse(const std::string& path) override;
    TDateTime getFileModifyDate(const std::string& path) override;
    Error openSource(const std::string& path, const FileId* expected,
                     std::unique_ptr<SourceFile>& out, FileStamp& stamp) override;
    Error openTargetRoot(const std::string& folder, std::unique_ptr<TargetRoot>& out) override;
    Error readWholeFile(const std::string& path, std::string& out) override;
    Error replaceFileAtomically(const std::string& path, const std::string& content) override;
    Error setCurrentDirectory(const std::string& path) override;
    std::string programFolder() override;
    std::string jobFolder(const std::string& fileName) override;
    std::string configFolder() override;
    std::string stateFolder() override;
    std::string stateFolderPath() override;
    std::string homeFolder() override;
    Error lockRunFile(const std::string& name, std::unique_ptr<FileLock>& out) override;
    std::string resolvedPath(const std::string& path) override;
    std::string absolutePath(const std::string& path) override;
    std::string currentDirectory() override;

private:
    FileSystem& m_inner;
    CallHelper& m_helper;
};

}  // namespace halvaro::fs
