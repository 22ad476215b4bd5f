#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/file_system.h"
#include "support/error_printer.h"
#include "support/forwarding_file_system.h"

namespace halvaro::test {

// What FaultyFileSystem does to the copies that run through it. Opens, reads
// and writes are counted from 1 over the wrapper's whole life.
struct CopyFaults {
    int failReadNumber = 0;  // this read fails with readError (0: none)
    int readError = EIO;
    int failWriteNumber = 0;  // this write stores half its data, then fails with writeError
    int writeError = ENOSPC;
    std::size_t maxReadSize = 0;  // reads return at most this many bytes (0: no limit)
    bool allowFastCopy =
        false;  // off: the kernel's fast paths are declined, so reads and writes run
    std::function<void(int openNumber)> afterOpen;     // after each successful open
    std::function<void(int readNumber)> afterRead;     // after each successful read
    std::function<void(int writeNumber)> beforeWrite;  // before each write
    // After each read of a copy back from its drive, with the full path of its
    // folder and the bytes read: what a failing drive does to a copy.
    // It may change the bytes and shorten what was read.
    std::function<void(const std::string& folder, std::uint64_t offset, char* data,
                       std::size_t& size)>
        afterReadBack;
    // Before each publish attempt, with the full path it publishes under.
    std::function<void(const std::string& path)> beforePublish;
};

// A file system that forwards every call to a real one and injects the
// faults of `faults` into the copies, deterministically.
class FaultyFileSystem final : public ForwardingFileSystem {
public:
    explicit FaultyFileSystem(fs::FileSystem& inner) : ForwardingFileSystem(inner) {}

    CopyFaults faults;
    // Not empty: the mount type every place is said to lie on (a share, say).
    std::string shownMountType;
    int opens() const { return m_opens; }
    int reads() const { return m_reads; }
    int writes() const { return m_writes; }

    fs::DriveIdentity driveIdentity(const std::string& path) override {
        fs::DriveIdentity drive = ForwardingFileSystem::driveIdentity(path);
        if (!shownMountType.empty()) drive.type = shownMountType;
        return drive;
    }

    // The faults call back into the test, on the thread the test runs.
    bool filesOnAnyThread() const override { return false; }

    fs::Error openSource(const std::string& path, const fs::FileId* expected,
                         std::unique_ptr<fs::SourceFile>& out, fs::FileStamp& stamp) override;
    // The root's new files carry the faults.
    fs::Error openTargetRoot(const std::string& folder,
                             std::unique_ptr<fs::TargetRoot>& out) override;

private:
    friend class FaultySourceFile;
    friend class FaultyNewFile;
    friend class FaultyTargetRoot;

    int m_opens = 0;
    int m_reads = 0;
    int m_writes = 0;
};

}  // namespace halvaro::test
