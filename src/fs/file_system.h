#pragma once

#include <cstddef>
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

// What a copy carries over from its source and checks for changes.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifySeconds = 0;  // last write, seconds since 1970-01-01 UTC
    std::int32_t modifyNanoseconds = 0;
    std::uint32_t permissions = 0;  // read, write and execute bits of owner, group, others
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A regular file opened for reading by a copy; closed when the object goes.
class SourceFile {
public:
    virtual ~SourceFile() = default;

    // Reads up to `size` bytes at the current position into `buffer`; `got`
    // is 0 at the end of the file. Returns 0 or the error code.
    virtual int read(char* buffer, std::size_t size, std::size_t& got) = 0;

    // The file's stamp as it is now. Returns 0 or the error code.
    virtual int stamp(FileStamp& out) = 0;
};

// The result of NewFile::copyFastFrom when the system offers no fast way
// for the two files; nothing has been written then.
inline constexpr int kFastCopyUnavailable = -1;

// A new file being written in a folder, without a name the user can see
// until it is published. Unless published, it is removed without a trace
// when the object goes.
class NewFile {
public:
    virtual ~NewFile() = default;

    // Copies all of `source`, from its start, by the system's fast means (a
    // clone sharing the data, or a copy inside the kernel). Returns 0,
    // kFastCopyUnavailable, or the error code. Leaves the source's read
    // position where it was.
    virtual int copyFastFrom(SourceFile& source) = 0;

    // Appends all of `data`. Returns 0 or the error code.
    virtual int write(const char* data, std::size_t size) = 0;

    // Gives the file the modification time and permission bits of `stamp`;
    // call after the last write. Returns 0 or the error code.
    virtual int applyStamp(const FileStamp& stamp) = 0;

    // Makes the finished file visible as `path` (in the folder it was created
    // in). With `replace`, a file of that name is replaced in one step;
    // without it, a taken name gives EEXIST and changes nothing. Returns 0
    // or the error code; afterwards the object no longer owns the file.
    virtual int publish(const std::string& path, bool replace) = 0;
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
    // or another process holds it open. A missing or read-only file is in use;
    // a FIFO, socket or device is never opened and not in use (the copy
    // reports it).
    virtual InUseResult isFileInUse(const std::string& path) = 0;

    // The last-write time of `path` as a DOS date (local time, 2-second steps,
    // 1980..2107) turned into a TDateTime; 0 when the file cannot be read or
    // its time lies outside that range.
    virtual TDateTime getFileModifyDate(const std::string& path) = 0;

    // Opens `path` for a copy when it is a regular file (links followed) and
    // reads its stamp. A FIFO, socket or device is never opened and gives
    // kErrorNotRegularFile (fs/own_error_codes.h); a folder gives EISDIR.
    // Returns 0 or the error code.
    virtual int openSource(const std::string& path, std::unique_ptr<SourceFile>& out,
                           FileStamp& stamp) = 0;

    // Creates a new, empty, unpublished file in folder `dir`. Returns 0 or
    // the error code.
    virtual int createNewFile(const std::string& dir, std::unique_ptr<NewFile>& out) = 0;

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
