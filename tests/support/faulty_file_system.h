#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/file_system.h"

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
    std::function<void(int openNumber)> afterOpen;               // after each successful open
    std::function<void(int readNumber)> afterRead;               // after each successful read
    std::function<void(int writeNumber)> beforeWrite;            // before each write
    std::function<void(const std::string& path)> beforePublish;  // before each publish attempt
};

// A file system that forwards every call to a real one and injects the
// faults of `faults` into the copies, deterministically.
class FaultyFileSystem final : public fs::FileSystem {
public:
    explicit FaultyFileSystem(fs::FileSystem& inner) : m_inner(inner) {}

    CopyFaults faults;
    int opens() const { return m_opens; }
    int reads() const { return m_reads; }
    int writes() const { return m_writes; }

    int openSource(const std::string& path, std::unique_ptr<fs::SourceFile>& out,
                   fs::FileStamp& stamp) override;
    int createNewFile(const std::string& dir, std::unique_ptr<fs::NewFile>& out) override;

    int listDirectory(const std::string& dir, std::vector<fs::DirEntry>& out) override {
        return m_inner.listDirectory(dir, out);
    }
    bool isDirectory(const std::string& path) override { return m_inner.isDirectory(path); }
    bool fileExists(const std::string& path) override { return m_inner.fileExists(path); }
    bool folderId(const std::string& path, fs::FolderId& out) override {
        return m_inner.folderId(path, out);
    }
    int createDirectories(const std::string& path) override {
        return m_inner.createDirectories(path);
    }
    fs::InUseResult isFileInUse(const std::string& path) override {
        return m_inner.isFileInUse(path);
    }
    fs::TDateTime getFileModifyDate(const std::string& path) override {
        return m_inner.getFileModifyDate(path);
    }
    int readWholeFile(const std::string& path, std::string& out) override {
        return m_inner.readWholeFile(path, out);
    }
    int replaceFileAtomically(const std::string& path, const std::string& content) override {
        return m_inner.replaceFileAtomically(path, content);
    }
    int setCurrentDirectory(const std::string& path) override {
        return m_inner.setCurrentDirectory(path);
    }
    std::string programFolder() override { return m_inner.programFolder(); }
    std::string absolutePath(const std::string& path) override {
        return m_inner.absolutePath(path);
    }
    std::string currentDirectory() override { return m_inner.currentDirectory(); }

private:
    friend class FaultySourceFile;
    friend class FaultyNewFile;

    fs::FileSystem& m_inner;
    int m_opens = 0;
    int m_reads = 0;
    int m_writes = 0;
};

}  // namespace halvaro::test
