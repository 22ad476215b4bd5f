/*
 * Puts a layer between a copy and the real file system that fails, shortens or watches chosen
 * calls. openSource and openTargetRoot wrap what the inner file system opened, and the wrapped
 * root in turn wraps the new files it makes. The wrappers keep a reference to the one
 * FaultyFileSystem and read its `faults` at the time of each call, so a test may change them
 * midway, but the owner must outlive them. The counters also live in the owner, so numbers run on
 * from one file to the next.
 */
#include "support/faulty_file_system.h"

#include <algorithm>
#include <utility>

namespace halvaro::test {

// If the first file took three reads, the first read of the next file is number 4.
class FaultySourceFile final : public fs::SourceFile {
public:
    FaultySourceFile(FaultyFileSystem& owner, std::unique_ptr<fs::SourceFile> inner)
        : m_owner(owner), m_inner(std::move(inner)) {}

    fs::Error read(char* buffer, std::size_t size, std::size_t& got) override {
        const CopyFaults& faults = m_owner.faults;
        // Counted before the fault is looked at, so the failing read uses up its number and a
        // retry goes through as the next one. The first number is 1, which leaves 0 free to mean
        // no fault.
        const int number = ++m_owner.m_reads;
        // Cleared first so that an injected failure reports no bytes.
        got = 0;
        if (number == faults.failReadNumber) return fs::Error::fromNative(faults.readError);
        // With maxReadSize 1000 a request for 65536 bytes asks the inner file for 1000, and the
        // caller has to cope with the short read.
        if (faults.maxReadSize != 0) size = std::min(size, faults.maxReadSize);
        const fs::Error error = m_inner->read(buffer, size, got);
        if (error.ok() && faults.afterRead) faults.afterRead(number);
        return error;
    }

    fs::Error stamp(fs::FileStamp& out) override { return m_inner->stamp(out); }

    // Lets copyFastFrom hand the inner new file the inner source, the kind of object it would get
    // without the wrappers.
    fs::SourceFile& inner() { return *m_inner; }

private:
    FaultyFileSystem& m_owner;
    std::unique_ptr<fs::SourceFile> m_inner;
};

class FaultyNewFile final : public fs::NewFile {
public:
    // `folder`: the full path of the folder it is made in, ending in a separator.
    FaultyNewFile(FaultyFileSystem& owner, std::unique_ptr<fs::NewFile> inner, std::string folder)
        : m_owner(owner), m_inner(std::move(inner)), m_folder(std::move(folder)) {}

    fs::Error copyFastFrom(fs::SourceFile& source,
                           const std::function<bool(std::uint64_t)>& pieceDone) override {
        // Declined before any data moves. When it is allowed, the data bypasses read and write
        // here, so neither the counters nor their faults apply.
        if (!m_owner.faults.allowFastCopy) return fs::Error::of(fs::ErrorKind::NotSupported);
        // The cast is unchecked: `source` must come from FaultyFileSystem::openSource.
        return m_inner->copyFastFrom(static_cast<FaultySourceFile&>(source).inner(), pieceDone);
    }

    fs::Error write(const char* data, std::size_t size) override {
        const CopyFaults& faults = m_owner.faults;
        const int number = ++m_owner.m_writes;
        // Runs before the failure is decided, so the hook sees the failing write too.
        if (faults.beforeWrite) faults.beforeWrite(number);
        // With failWriteNumber 2 and writes of 4096 bytes, the first is stored whole and the
        // second leaves 2048 bytes in the file before writeError comes back.
        if (number == faults.failWriteNumber) {
            // A full disk takes part of a write before it refuses the rest.
            if (const fs::Error error = m_inner->write(data, size / 2); error.failed()) {
                // A real error of the inner file wins over the injected one.
                return error;
            }
            return fs::Error::fromNative(faults.writeError);
        }
        return m_inner->write(data, size);
    }

    fs::Error applyStamp(const fs::FileStamp& stamp) override { return m_inner->applyStamp(stamp); }

    fs::Error flush() override { return m_inner->flush(); }

    fs::Error dropCache(bool& pastCache) override { return m_inner->dropCache(pastCache); }
    void startWriteOut() override { m_inner->startWriteOut(); }

    fs::Error readBack(std::uint64_t offset, char* buffer, std::size_t size,
                       std::size_t& got) override {
        const fs::Error error = m_inner->readBack(offset, buffer, size, got);
        if (error.ok() && m_owner.faults.afterReadBack) {
            // `got` goes in by reference, so the hook can shorten the read as well as change the
            // buffer. Only what the caller sees changes, not the file on the drive.
            m_owner.faults.afterReadBack(m_folder, offset, buffer, got);
        }
        return error;
    }

    fs::Error publish(const std::string& name, bool replace) override {
        // Runs before the inner call, so a test can still put something at the target path, and it
        // runs again for a repeated attempt.
        if (m_owner.faults.beforePublish) m_owner.faults.beforePublish(m_folder + name);
        return m_inner->publish(name, replace);
    }

private:
    FaultyFileSystem& m_owner;
    std::unique_ptr<fs::NewFile> m_inner;
    std::string m_folder;
};

// createNewFile is the only call that adds something; the others go straight to the inner root.
class FaultyTargetRoot final : public fs::TargetRoot {
public:
    FaultyTargetRoot(FaultyFileSystem& owner, std::unique_ptr<fs::TargetRoot> inner)
        : m_owner(owner), m_inner(std::move(inner)) {}

    const std::string& path() const override { return m_inner->path(); }
    fs::Error makeFolders(const std::string& relativeDir) override {
        return m_inner->makeFolders(relativeDir);
    }
    fs::TargetEntry entry(const std::string& relativePath) override {
        return m_inner->entry(relativePath);
    }
    fs::TargetEntry entryWithoutDate(const std::string& relativePath) override {
        return m_inner->entryWithoutDate(relativePath);
    }
    fs::Error createNewFile(const std::string& relativeDir,
                            std::unique_ptr<fs::NewFile>& out) override {
        std::unique_ptr<fs::NewFile> inner;
        const fs::Error error = m_inner->createNewFile(relativeDir, inner);
        // "a/b" becomes "a/b/", while "" and "a/b/" stay as they are. The root's path goes in
        // front with nothing between, so it has to end in a separator: "/t/" and "a" give "/t/a/".
        const std::string folder =
            relativeDir.empty() || relativeDir.back() == '/' ? relativeDir : relativeDir + "/";
        out = error.ok() ? std::make_unique<FaultyNewFile>(m_owner, std::move(inner),
                                                           m_inner->path() + folder)
                         : nullptr;
        return error;
    }

    fs::Error openFile(const std::string& relativePath, bool fromDrive,
                       std::unique_ptr<fs::SourceFile>& out, bool& pastCache) override {
        // The file comes back unwrapped: its reads are not counted, get no faults, and it does not
        // fit the cast in copyFastFrom.
        return m_inner->openFile(relativePath, fromDrive, out, pastCache);
    }

private:
    FaultyFileSystem& m_owner;
    std::unique_ptr<fs::TargetRoot> m_inner;
};

fs::Error FaultyFileSystem::openSource(const std::string& path, const fs::FileId* expected,
                                       std::unique_ptr<fs::SourceFile>& out, fs::FileStamp& stamp) {
    std::unique_ptr<fs::SourceFile> inner;
    const fs::Error error = m_inner.openSource(path, expected, inner, stamp);
    out = error.ok() ? std::make_unique<FaultySourceFile>(*this, std::move(inner)) : nullptr;
    if (error.ok()) {
        // Unlike reads and writes, a failed open takes no number. The hook comes after `stamp` is
        // filled, so a change it makes to the file happens behind the stamp the caller holds.
        const int number = ++m_opens;
        if (faults.afterOpen) faults.afterOpen(number);
    }
    return error;
}

fs::Error FaultyFileSystem::openTargetRoot(const std::string& folder,
                                           std::unique_ptr<fs::TargetRoot>& out) {
    std::unique_ptr<fs::TargetRoot> inner;
    const fs::Error error = m_inner.openTargetRoot(folder, inner);
    // The inner root moves into the wrapper; on failure `out` is cleared, so the caller never
    // keeps an old root.
    out = error.ok() ? std::make_unique<FaultyTargetRoot>(*this, std::move(inner)) : nullptr;
    return error;
}

}  // namespace halvaro::test
