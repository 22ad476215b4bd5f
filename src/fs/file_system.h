#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvaro::fs {

// A date and time as days since 30 December 1899, the time of day in the
// fraction. 0 stands for "no date".
using TDateTime = double;

// One entry of a folder listing.
struct DirEntry {
    std::string name;          // as the file system reports it (bytes, maybe not UTF-8)
    bool isDirectory = false;  // links followed: a link to a folder is a folder
    bool isLink = false;       // the entry itself is a symbolic link
    bool hidden = false;       // Linux: the name begins with '.'
    bool system = false;       // never set on Linux
};

// Identity of a folder on disk, to notice a walk that comes back to itself.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FolderId&, const FolderId&) = default;
    friend auto operator<=>(const FolderId&, const FolderId&) = default;
};

// What a copy does when the target name is taken (the copy itself: fs/file_copy.h).
enum class CollisionRule {
    Refuse,        // leave the existing target alone, report EEXIST
    RenameBeside,  // store the copy beside it as "name - Kopie.ext", "name - Kopie (2).ext", ...
    Overwrite,     // replace the existing target
};

// Result of the in-use probe.
struct InUseResult {
    bool inUse = false;
    int error = 0;  // the error code that made the probe fail (errno on Linux)
};

// Every operating-system call of the engine goes through this interface, so
// tests can record or inject faults and a Windows back end can follow.
// Error codes are the platform's (errno on Linux); 0 means success.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Lists the entries of folder `dir` (without "." and ".."), in the order
    // the file system returns them. Returns 0, or the error code when the
    // folder cannot be read (then `out` is empty).
    virtual int listDirectory(const std::string& dir, std::vector<DirEntry>& out) = 0;

    // True when `path` exists as a folder (links followed).
    virtual bool isDirectory(const std::string& path) = 0;

    // True when `path` exists and is not a folder (links followed).
    virtual bool fileExists(const std::string& path) = 0;

    // The identity of folder `path`; false when it cannot be read.
    virtual bool folderId(const std::string& path, FolderId& out) = 0;

    // Creates folder `path` with all missing parents. Returns 0 when the
    // folder exists afterwards, else the error code of the failing step.
    virtual int createDirectories(const std::string& path) = 0;

    // Whether `path` is in use: it cannot be opened for reading and writing,
    // or another process holds it open. A missing or read-only file is in use.
    virtual InUseResult isFileInUse(const std::string& path) = 0;

    // The last-write time of `path` as a DOS date (local time, 2-second steps,
    // 1980..2107) turned into a TDateTime; 0 when the file cannot be read or
    // its time lies outside that range.
    virtual TDateTime getFileModifyDate(const std::string& path) = 0;

    // Reads the whole file `path` into `out`. Returns 0 or the error code.
    virtual int readWholeFile(const std::string& path, std::string& out) = 0;

    // Replaces (or creates) file `path` with `content`: written whole to a
    // temporary file in the same folder and renamed over `path`, so readers
    // see the old or the new file, never a part. On failure the old file is
    // untouched and nothing is left behind. Returns 0 or the error code.
    virtual int replaceFileAtomically(const std::string& path, const std::string& content) = 0;

    // Makes `path` the current directory. Returns 0 or the error code.
    virtual int setCurrentDirectory(const std::string& path) = 0;

    // The folder of the running program file, ending in a separator.
    virtual std::string programFolder() = 0;

    // `path` made absolute against the current directory (not resolved).
    virtual std::string absolutePath(const std::string& path) = 0;

    // The current directory.
    virtual std::string currentDirectory() = 0;
};

// The file system of the platform this build runs on.
std::unique_ptr<FileSystem> makePlatformFileSystem();

// The system's message text for `code`, without trailing blanks, line breaks
// and full stops; empty when the system has none.
std::string SystemErrorText(int code);

}  // namespace halvaro::fs
