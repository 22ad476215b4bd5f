#include "support/faulty_file_system.h"

#include <algorithm>
#include <utility>

namespace halvaro::test {

class FaultySourceFile final : public fs::SourceFile {
public:
    FaultySourceFile(FaultyFileSystem& owner, std::unique_ptr<fs::SourceFile> inner)
        : m_owner(owner), m_inner(std::move(inner)) {}

    fs::Error read(char* buffer, std::size_t size, std::size_t& got) override {
        const CopyFaults& faults = m_owner.faults;
        const int number = ++m_owner.m_reads;
        got = 0;
        if (number == faults.failReadNumber) return fs::Error::fromNative(faults.readError);
        if (faults.maxReadSize != 0) size = std::min(size, faults.maxReadSize);
        const fs::Error error = m_inner->read(buffer, size, got);
        if (error.ok() && faults.afterRead) faults.afterRead(number);
        return error;
    }

    fs::Error stamp(fs::FileStamp& out) override { return m_inner->stamp(out); }

    fs::SourceFile& inner() { return *m_inner; }

private:
    FaultyFileSystem& m_owner;
    std::unique_ptr<fs::SourceFile> m_inner;
};

class FaultyNewFile final : public fs::NewFile {
public:
    FaultyNewFile(FaultyFileSystem& owner, std::unique_ptr<fs::NewFile> inner)
        : m_owner(owner), m_inner(std::move(inner)) {}

    fs::Error copyFastFrom(fs::SourceFile& source,
                           const std::function<void(std::uint64_t)>& pieceDone) override {
        if (!m_owner.faults.allowFastCopy) return fs::Error::of(fs::ErrorKind::NotSupported);
        return m_inner->copyFastFrom(static_cast<FaultySourceFile&>(source).inner(), pieceDone);
    }

    fs::Error write(const char* data, std::size_t size) override {
        const CopyFaults& faults = m_owner.faults;
        const int number = ++m_owner.m_writes;
        if (faults.beforeWrite) faults.beforeWrite(number);
        if (number == faults.failWriteNumber) {
            // A full disk takes part of a write before it refuses the rest.
            if (const fs::Error error = m_inner->write(data, size / 2); error.failed()) {
                return error;
            }
            return fs::Error::fromNative(faults.writeError);
        }
        return m_inner->write(data, size);
    }

    fs::Error applyStamp(const fs::FileStamp& stamp) override { return m_inner->applyStamp(stamp); }

    fs::Error publish(const std::string& path, bool replace) override {
        if (m_owner.faults.beforePublish) m_owner.faults.beforePublish(path);
        return m_inner->publish(path, replace);
    }

private:
    FaultyFileSystem& m_owner;
    std::unique_ptr<fs::NewFile> m_inner;
};

fs::Error FaultyFileSystem::openSource(const std::string& path,
                                       std::unique_ptr<fs::SourceFile>& out, fs::FileStamp& stamp) {
    std::unique_ptr<fs::SourceFile> inner;
    const fs::Error error = m_inner.openSource(path, inner, stamp);
    out = error.ok() ? std::make_unique<FaultySourceFile>(*this, std::move(inner)) : nullptr;
    if (error.ok()) {
        const int number = ++m_opens;
        if (faults.afterOpen) faults.afterOpen(number);
    }
    return error;
}

fs::Error FaultyFileSystem::createNewFile(const std::string& dir,
                                          std::unique_ptr<fs::NewFile>& out) {
    std::unique_ptr<fs::NewFile> inner;
    const fs::Error error = m_inner.createNewFile(dir, inner);
    out = error.ok() ? std::make_unique<FaultyNewFile>(*this, std::move(inner)) : nullptr;
    return error;
}

}  // namespace halvaro::test
