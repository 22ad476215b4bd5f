/*
 * Passes file system calls on to an inner object with the same arguments and returns its answer
 * unchanged, so a derived test double overrides just what it needs. The class keeps no state
 * besides the reference to that inner object. Overrides take effect only for calls made through
 * the wrapper: when the inner file system uses one of its own methods, it does not come back here.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fs/file_system.h"

namespace halvaro::test {

// A file system that hands every call to another one; test doubles derive
// from it and change only the calls they watch or spoil.
class ForwardingFileSystem : public fs::FileSystem {
public:
    // Only a reference is kept, so `inner` must outlive this object. Wrappers can be stacked,
    // since a wrapper is itself a fs::FileSystem.
    explicit ForwardingFileSystem(fs::FileSystem& inner) : m_inner(inner) {}

    fs::PathStyle pathStyle() const override { return m_inner.pathStyle(); }
    // A double whose hooks call back into the test has to override this, as FaultyFileSystem does
    // with false; the inner answer knows nothing of the hooks.
    bool filesOnAnyThread() const override { return m_inner.filesOnAnyThread(); }
    std::unique_ptr<fs::RunScope> beginRun(const std::string& jobName) override {
        return m_inner.beginRun(jobName);
    }
    fs::Error listDirectory(const std::string& dir, std::vector<fs::DirEntry>& out) override {
        return m_inner.listDirectory(dir, out);
    }
    bool isDirectory(const std::string& path) override { return m_inner.isDirectory(path); }
    bool fileExists(const std::string& path) override { return m_inner.fileExists(path); }
    bool folderId(const std::string& path, fs::FileId& out) override {
        return m_inner.folderId(path, out);
    }
    bool onPseudoFileSystem(const fs::FileId& folder) override {
        return m_inner.onPseudoFileSystem(folder);
    }
    bool onUnpluggedDrive(const std::string& path) override {
        return m_inner.onUnpluggedDrive(path);
    }
    fs::TargetTraits targetTraits(const std::string& folder) override {
        return m_inner.targetTraits(folder);
    }
    std::optional<std::uint64_t> fileSize(const std::string& path) override {
        return m_inner.fileSize(path);
    }
    fs::Error createDirectories(const std::string& path) override {
        return m_inner.createDirectories(path);
    }
    fs::InUseResult isFileInUse(const std::string& path) override {
        return m_inner.isFileInUse(path);
    }
    fs::TDateTime getFileModifyDate(const std::string& path) override {
        return m_inner.getFileModifyDate(path);
    }
    fs::Error openSource(const std::string& path, const fs::FileId* expected,
                         std::unique_ptr<fs::SourceFile>& out, fs::FileStamp& stamp) override {
        // The opened file is the inner one, so its reads no longer pass through this wrapper. A
        // double that wants to see them must wrap `out` itself; the same holds for the root below.
        return m_inner.openSource(path, expected, out, stamp);
    }
    fs::Error openTargetRoot(const std::string& folder,
                             std::unique_ptr<fs::TargetRoot>& out) override {
        return m_inner.openTargetRoot(folder, out);
    }
    fs::Error readWholeFile(const std::string& path, std::string& out) override {
        return m_inner.readWholeFile(path, out);
    }
    fs::Error replaceFileAtomically(const std::string& path, const std::string& content) override {
        // Nothing is written here, so how the replacement is made rests wholly with the inner file
        // system.
        return m_inner.replaceFileAtomically(path, content);
    }
    fs::Error setCurrentDirectory(const std::string& path) override {
        // Goes to the same object that answers currentDirectory, absolutePath and resolvedPath; a
        // double that overrides one of these should keep the others in step.
        return m_inner.setCurrentDirectory(path);
    }
    std::string programFolder() override { return m_inner.programFolder(); }
    std::string jobFolder(const std::string& fileName) override {
        return m_inner.jobFolder(fileName);
    }
    std::string configFolder() override { return m_inner.configFolder(); }
    std::string homeFolder() override { return m_inner.homeFolder(); }
    fs::Error lockRunFile(const std::string& name, std::unique_ptr<fs::FileLock>& out) override {
        return m_inner.lockRunFile(name, out);
    }
    std::string resolvedPath(const std::string& path) override {
        return m_inner.resolvedPath(path);
    }
    std::string absolutePath(const std::string& path) override {
        return m_inner.absolutePath(path);
    }
    std::string currentDirectory() override { return m_inner.currentDirectory(); }

protected:
    // Protected so that a derived class can reach the inner object directly, for example to open a
    // file before wrapping it.
    fs::FileSystem& m_inner;
};

}  // namespace halvaro::test
