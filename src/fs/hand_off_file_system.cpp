/*
 * Moves file system calls that may hang onto one helper thread, so that the thread that asked, the
 * owner, can keep running a hook while it waits. Calls enter a single queue and run in order;
 * `handOff` waits for its call, `post` does not, and `callBack` goes the other way, from the
 * helper to the waiting owner. `HandOffFileSystem` passes its calls through this queue and wraps
 * the scopes, roots and files that come back, so that their later calls and their closing take the
 * same path. One mutex guards the queue and the answers.
 */
#include "fs/hand_off_file_system.h"

#include <utility>

namespace halvaro::fs {

// The thread that constructs the helper becomes its owner. The thread is started in the body, when
// the other members are initialised, because `serve` uses the mutex and the queue at once.
CallHelper::CallHelper(std::function<void()> whileWaiting, std::chrono::nanoseconds interval)
    : m_whileWaiting(std::move(whileWaiting)),
      m_interval(interval),
      m_ownerId(std::this_thread::get_id()) {
    m_helper = std::thread([this] { serve(); });
    std::unique_lock lock(m_mutex);
    // `serve` sets `m_helperId` under the same mutex, so the wait also ends when the helper was
    // faster than this line. After construction the id is known to be set.
    m_answered.wait(lock, [this] { return m_helperId != std::thread::id(); });
}

CallHelper::~CallHelper() {
    {
        // The flag is set under the mutex: otherwise the helper could test it, find it false, and
        // go to sleep just after the notification had passed.
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_callWaiting.notify_one();
    // Calls still queued run before the thread ends, so closings that were only posted are carried
    // out and `join` waits for them.
    m_helper.join();
}

void CallHelper::serve() {
    std::unique_lock lock(m_mutex);
    m_helperId = std::this_thread::get_id();
    m_answered.notify_all();
    for (;;) {
        if (m_calls.empty() && !m_ending) {
            // The run's calls come close together: the next is often there at once.
            lock.unlock();
            // `m_queued` mirrors the queue's length so that it can be read here without the mutex.
            // It is only a hint, hence the relaxed order; the wait below decides under the lock.
            spinUntil([this] { return m_queued.load(std::memory_order_relaxed) > 0; });
            lock.lock();
        }
        m_callWaiting.wait(lock, [this] { return m_ending || !m_calls.empty(); });
        // The wait ends for a call or for the end. An empty queue therefore means the end, while
        // calls left over at the end are still served first.
        if (m_calls.empty()) return;
        serveFirst(lock);
    }
}

// Expects `lock` to be held and the queue not empty, and returns with `lock` held again. The body
// runs unlocked, so the owner can queue more meanwhile. The call is taken off the queue before
// that, as the body may come back here through `callBack` and must then find the next call, not
// itself.
void CallHelper::serveFirst(std::unique_lock<std::mutex>& lock) {
    Call* call = m_calls.front();
    m_calls.pop_front();
    m_queued = m_calls.size();
    lock.unlock();
    try {
        call->body();
    } catch (...) {
        call->failure = std::current_exception();
    }
    // A posted call belongs to the helper, since its sender has gone on. It is deleted here
    // together with any exception caught from it, which is passed to no one. For the other calls
    // the sender still waits and its frame owns the `Call`.
    if (call->posted) {
        delete call;
        lock.lock();
        return;
    }
    lock.lock();
    // Set under the lock and as the last access to `call`: once the owner gets the mutex and sees
    // it, `handOff` returns and the `Call` in its frame is gone.
    call->done = true;
    // Every waiting frame of the owner looks whether its call is the one done.
    m_answered.notify_all();
}

// Judges by the mount type alone; an empty type, where nothing is known, counts as one that may
// hang. The first three are matched as prefixes to catch their variants, such as "fuse.sshfs",
// "nfs4" and "smb3", the others only as whole names. "ext4" matches neither way and gives false.
bool mayStopAnswering(std::string_view mountType) {
    if (mountType.empty() || mountType.starts_with("fuse") || mountType.starts_with("nfs") ||
        mountType.starts_with("smb")) {
        return true;
    }
    for (const std::string_view network : {"cifs", "9p", "ceph", "afs", "davfs", "ncpfs"}) {
        if (mountType == network) return true;
    }
    return false;
}

void CallHelper::post(std::function<void()> body) {
    // Off the owner's thread, or with handing off switched off, the body runs at once in the
    // caller, and an exception from it then reaches the caller.
    if (!m_handingOff || !onOwner()) {
        body();
        return;
    }
    // Allocated on the heap because this function returns before the body has run; the last value
    // marks the call as posted, which makes `serveFirst` delete it.
    auto* call = new Call{std::move(body), nullptr, false, true};
    std::lock_guard lock(m_mutex);
    m_calls.push_back(call);
    m_queued = m_calls.size();
    m_callWaiting.notify_one();
}

void CallHelper::handOff(std::function<void()> body) {
    // The queue holds a pointer into this frame, so the function has to stay until `done` is set.
    // This is also what lets bodies capture the caller's variables by reference.
    Call call{std::move(body), nullptr, false};
    std::unique_lock lock(m_mutex);
    m_calls.push_back(&call);
    m_queued = m_calls.size();
    m_callWaiting.notify_one();
    lock.unlock();
    // A short call is often answered during this spin, which spares the owner a sleep and a
    // wake-up. It runs without the mutex, which the helper needs to take the call.
    spinUntil([&call, this] { return call.done || m_back != nullptr; });
    lock.lock();
    for (;;) {
        // False only when the interval ran out with neither an answer nor a call back. With an
        // interval of 50 ms, a call of 120 ms lets the hook run about twice. Every pass starts a
        // full interval, so calls back arriving every 20 ms keep the hook from running.
        const bool woken = m_answered.wait_for(
            lock, m_interval, [&call, this] { return call.done || m_back != nullptr; });
        if (call.done) break;
        if (woken) {
            // The helper asks for a call of its own here; taken once, as it may
            // make calls of its own that wait here in turn.
            Call* back = m_back.exchange(nullptr);
            lock.unlock();
            try {
                back->body();
            } catch (...) {
                back->failure = std::current_exception();
            }
            lock.lock();
            back->done = true;
            // The helper sleeps in `callBack` on `m_callWaiting`, not on `m_answered`, so this is
            // the condition that tells it of the result.
            m_callWaiting.notify_one();
            continue;
        }
        // The hook runs on the owner without the mutex: the helper needs it to finish the call,
        // and the hook may make file system calls itself, which nest another `handOff` on top of
        // this one.
        lock.unlock();
        if (m_whileWaiting) m_whileWaiting();
        lock.lock();
    }
    lock.unlock();
    // An exception thrown by the body on the helper surfaces here, in the thread that made the
    // call.
    if (call.failure) std::rethrow_exception(call.failure);
}

void CallHelper::callBack(std::function<void()> body) {
    Call call{std::move(body), nullptr, false};
    std::unique_lock lock(m_mutex);
    // The innermost `handOff` waiting on the owner picks this up and runs it there.
    m_back = &call;
    m_answered.notify_all();
    for (;;) {
        // What the owner asks meanwhile runs here: the owner waits for it.
        m_callWaiting.wait(lock, [&call, this] { return call.done || !m_calls.empty(); });
        if (call.done) break;
        serveFirst(lock);
    }
    lock.unlock();
    if (call.failure) std::rethrow_exception(call.failure);
}

namespace {

// What the inner file system made, wrapped as `Wrapper` while `helper` hands
// off; else the back end's own object, so that a run on a drive that cannot
// hang keeps its cost and all it offers (a root's new files made on the workers).
template <typename Wrapper, typename T>
std::unique_ptr<T> handedOff(std::unique_ptr<T> made, CallHelper& helper) {
    // A null object, as after a failed open, stays null, so callers can test the result as usual.
    if (!made || !helper.handingOff()) return made;
    return std::make_unique<Wrapper>(std::move(made), helper);
}

// Hands the closing of `inner` to the helper where it would otherwise happen on its owner.
template <typename T>
void closeOnHelper(CallHelper& helper, std::unique_ptr<T>& inner) {
    // Leaves `inner` null, so the member's own destruction afterwards has nothing left to close on
    // the owner.
    helper.run([&inner] { inner.reset(); });
}

// The same without waiting for it: a file's closing changes nothing the
// calls after it see, and they run after it.
template <typename T>
void closeLaterOnHelper(CallHelper& helper, std::unique_ptr<T>& inner) {
    // `std::function` needs a copyable body, which a captured `unique_ptr` would prevent; hence
    // the `shared_ptr`. The reset inside the body makes the closing happen while the helper runs
    // it.
    helper.post([file = std::shared_ptr<T>(std::move(inner))]() mutable { file.reset(); });
}

class HandOffScope final : public RunScope {
public:
    HandOffScope(std::unique_ptr<RunScope> inner, CallHelper& helper)
        : m_inner(std::move(inner)), m_helper(helper) {}
    // Waits for the end of the inner scope. Closings of files posted earlier stand before it in
    // the queue and are done by then.
    ~HandOffScope() override { closeOnHelper(m_helper, m_inner); }
    HandOffScope(const HandOffScope&) = delete;
    HandOffScope& operator=(const HandOffScope&) = delete;

private:
    std::unique_ptr<RunScope> m_inner;
    CallHelper& m_helper;
};

class HandOffSource final : public SourceFile {
public:
    HandOffSource(std::unique_ptr<SourceFile> inner, CallHelper& helper)
        : m_inner(std::move(inner)), m_helper(helper) {}
    ~HandOffSource() override { closeLaterOnHelper(m_helper, m_inner); }
    HandOffSource(const HandOffSource&) = delete;
    HandOffSource& operator=(const HandOffSource&) = delete;

    Error read(char* buffer, std::size_t size, std::size_t& got) override {
        return m_helper.run([&] { return m_inner->read(buffer, size, got); });
    }
    Error stamp(FileStamp& out) override {
        return m_helper.run([&] { return m_inner->stamp(out); });
    }
    // The file of `inner`'s file system, for a copy between two of its files.
    SourceFile& inner() { return *m_inner; }

private:
    std::unique_ptr<SourceFile> m_inner;
    CallHelper& m_helper;
};

class HandOffNewFile final : public NewFile {
public:
    HandOffNewFile(std::unique_ptr<NewFile> inner, CallHelper& helper)
        : m_inner(std::move(inner)), m_helper(helper) {}
    // For a file not published, its removal happens in this posted closing too; later calls
    // through the queue find it gone.
    ~HandOffNewFile() override { closeLaterOnHelper(m_helper, m_inner); }
    HandOffNewFile(const HandOffNewFile&) = delete;
    HandOffNewFile& operator=(const HandOffNewFile&) = delete;

    Error copyFastFrom(SourceFile& source,
                       const std::function<bool(std::uint64_t written)>& pieceDone) override {
        // The inner file is handed the source of its own back end instead of the wrapper. A source
        // that was never wrapped is passed on as it is.
        auto* handedOff = dynamic_cast<HandOffSource*>(&source);
        SourceFile& from = handedOff != nullptr ? handedOff->inner() : source;
        // The pieces are told where the copy was asked for: the run shows them there.
        const std::function<bool(std::uint64_t)> told = [this, &pieceDone](std::uint64_t n) {
            // Runs on the helper in the middle of the copy, which stands still until the owner has
            // answered. A false from `pieceDone` goes back to the inner copy as its answer.
            return m_helper.onOwnerThread([&] { return pieceDone(n); });
        };
        return m_helper.run([&] { return m_inner->copyFastFrom(from, told); });
    }
    Error write(const char* data, std::size_t size) override {
        return m_helper.run([&] { return m_inner->write(data, size); });
    }
    Error applyStamp(const FileStamp& stamp) override {
        return m_helper.run([&] { return m_inner->applyStamp(stamp); });
    }
    Error publish(const std::string& name, bool replace) override {
        return m_helper.run([&] { return m_inner->publish(name, replace); });
    }
    Error flush() override {
        return m_helper.run([&] { return m_inner->flush(); });
    }
    Error dropCache(bool& pastCache) override {
        return m_helper.run([&] { return m_inner->dropCache(pastCache); });
    }
    void startWriteOut() override {
        m_helper.run([&] { m_inner->startWriteOut(); });
    }
    Error readBack(std::uint64_t offset, char* buffer, std::size_t size,
                   std::size_t& got) override {
        return m_helper.run([&] { return m_inner->readBack(offset, buffer, size, got); });
    }

private:
    std::unique_ptr<NewFile> m_inner;
    CallHelper& m_helper;
};

// Does not override `newFileMaker`, so the base's empty maker is returned and new files are made
// through `createNewFile`, on the helper.
class HandOffTargetRoot final : public TargetRoot {
public:
    HandOffTargetRoot(std::unique_ptr<TargetRoot> inner, CallHelper& helper)
        : m_inner(std::move(inner)), m_helper(helper) {}
    ~HandOffTargetRoot() override { closeOnHelper(m_helper, m_inner); }
    HandOffTargetRoot(const HandOffTargetRoot&) = delete;
    HandOffTargetRoot& operator=(const HandOffTargetRoot&) = delete;

    // Answered without the helper, so it does not wait behind queued calls.
    const std::string& path() const override { return m_inner->path(); }
    Error makeFolders(const std::string& relativeDir) override {
        return m_helper.run([&] { return m_inner->makeFolders(relativeDir); });
    }
    TargetEntry entry(const std::string& relativePath) override {
        return m_helper.run([&] { return m_inner->entry(relativePath); });
    }
    TargetEntry entryWithoutDate(const std::string& relativePath) override {
        return m_helper.run([&] { return m_inner->entryWithoutDate(relativePath); });
    }
    Error openFile(const std::string& relativePath, bool fromDrive,
                   std::unique_ptr<SourceFile>& out, bool& pastCache) override {
        std::unique_ptr<SourceFile> opened;
        const Error error = m_helper.run(
            [&] { return m_inner->openFile(relativePath, fromDrive, opened, pastCache); });
        // `out` is replaced whether or not the opening succeeded; a file it held before is closed
        // only after the new one was opened.
        out = handedOff<HandOffSource>(std::move(opened), m_helper);
        return error;
    }
    Error createNewFile(const std::string& relativeDir, std::unique_ptr<NewFile>& out) override {
        std::unique_ptr<NewFile> made;
        const Error error = m_helper.run([&] { return m_inner->createNewFile(relativeDir, made); });
        out = handedOff<HandOffNewFile>(std::move(made), m_helper);
        return error;
    }

private:
    std::unique_ptr<TargetRoot> m_inner;
    CallHelper& m_helper;
};

}  // namespace

std::unique_ptr<RunScope> HandOffFileSystem::beginRun(const std::string& jobName) {
    std::unique_ptr<RunScope> scope = m_helper.run([&] { return m_inner.beginRun(jobName); });
    return handedOff<HandOffScope>(std::move(scope), m_helper);
}

Error HandOffFileSystem::listDirectory(const std::string& dir, std::vector<DirEntry>& out) {
    return m_helper.run([&] { return m_inner.listDirectory(dir, out); });
}

bool HandOffFileSystem::isDirectory(const std::string& path) {
    return m_helper.run([&] { return m_inner.isDirectory(path); });
}

bool HandOffFileSystem::fileExists(const std::string& path) {
    return m_helper.run([&] { return m_inner.fileExists(path); });
}

bool HandOffFileSystem::folderId(const std::string& path, FileId& out) {
    return m_helper.run([&] { return m_inner.folderId(path, out); });
}

bool HandOffFileSystem::onPseudoFileSystem(const FileId& folder) {
    return m_helper.run([&] { return m_inner.onPseudoFileSystem(folder); });
}

bool HandOffFileSystem::onUnpluggedDrive(const std::string& path) {
    return m_helper.run([&] { return m_inner.onUnpluggedDrive(path); });
}

DriveIdentity HandOffFileSystem::driveIdentity(const std::string& path) {
    return m_helper.run([&] { return m_inner.driveIdentity(path); });
}

TargetTraits HandOffFileSystem::targetTraits(const std::string& folder) {
    return m_helper.run([&] { return m_inner.targetTraits(folder); });
}

TargetTraits HandOffFileSystem::targetTraitsByLooking(const std::string& folder) {
    return m_helper.run([&] { return m_inner.targetTraitsByLooking(folder); });
}

Error HandOffFileSystem::mayWriteInto(const std::string& folder) {
    return m_helper.run([&] { return m_inner.mayWriteInto(folder); });
}

std::optional<std::uint64_t> HandOffFileSystem::fileSize(const std::string& path) {
    return m_helper.run([&] { return m_inner.fileSize(path); });
}

Error HandOffFileSystem::createDirectories(const std::string& path) {
    return m_helper.run([&] { return m_inner.createDirectories(path); });
}

InUseResult HandOffFileSystem::isFileInUse(const std::string& path) {
    return m_helper.run([&] { return m_inner.isFileInUse(path); });
}

TDateTime HandOffFileSystem::getFileModifyDate(const std::string& path) {
    return m_helper.run([&] { return m_inner.getFileModifyDate(path); });
}

Error HandOffFileSystem::openSource(const std::string& path, const FileId* expected,
                                    std::unique_ptr<SourceFile>& out, FileStamp& stamp) {
    std::unique_ptr<SourceFile> opened;
    const Error error =
        m_helper.run([&] { return m_inner.openSource(path, expected, opened, stamp); });
    out = handedOff<HandOffSource>(std::move(opened), m_helper);
    return error;
}

Error HandOffFileSystem::openTargetRoot(const std::string& folder,
                                        std::unique_ptr<TargetRoot>& out) {
    std::unique_ptr<TargetRoot> opened;
    const Error error = m_helper.run([&] { return m_inner.openTargetRoot(folder, opened); });
    out = handedOff<HandOffTargetRoot>(std::move(opened), m_helper);
    return error;
}

Error HandOffFileSystem::readWholeFile(const std::string& path, std::string& out) {
    return m_helper.run([&] { return m_inner.readWholeFile(path, out); });
}

Error HandOffFileSystem::replaceFileAtomically(const std::string& path,
                                               const std::string& content) {
    return m_helper.run([&] { return m_inner.replaceFileAtomically(path, content); });
}

// The current directory belongs to the process, not to a thread, so a change made on the helper
// holds for the owner as well.
Error HandOffFileSystem::setCurrentDirectory(const std::string& path) {
    return m_helper.run([&] { return m_inner.setCurrentDirectory(path); });
}

std::string HandOffFileSystem::programFolder() {
    return m_helper.run([&] { return m_inner.programFolder(); });
}

// The questions about the program's folders go to the helper too: this one looks for a file, and
// `stateFolder` may create a folder.
std::string HandOffFileSystem::jobFolder(const std::string& fileName) {
    return m_helper.run([&] { return m_inner.jobFolder(fileName); });
}

std::string HandOffFileSystem::configFolder() {
    return m_helper.run([&] { return m_inner.configFolder(); });
}

std::string HandOffFileSystem::stateFolder() {
    return m_helper.run([&] { return m_inner.stateFolder(); });
}

std::string HandOffFileSystem::stateFolderPath() {
    return m_helper.run([&] { return m_inner.stateFolderPath(); });
}

std::string HandOffFileSystem::homeFolder() {
    return m_helper.run([&] { return m_inner.homeFolder(); });
}

// The lock is given out unwrapped, so it is released on whichever thread destroys it.
Error HandOffFileSystem::lockRunFile(const std::string& name, std::unique_ptr<FileLock>& out) {
    return m_helper.run([&] { return m_inner.lockRunFile(name, out); });
}

std::string HandOffFileSystem::resolvedPath(const std::string& path) {
    return m_helper.run([&] { return m_inner.resolvedPath(path); });
}

std::string HandOffFileSystem::absolutePath(const std::string& path) {
    return m_helper.run([&] { return m_inner.absolutePath(path); });
}

std::string HandOffFileSystem::currentDirectory() {
    return m_helper.run([&] { return m_inner.currentDirectory(); });
}

}  // namespace halvaro::fs
