#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/error.h"
#include "fs/path_style.h"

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
    std::uint64_t serial = 0;  // the entry's own number in its file system (inode); 0 unknown
};

// Identity of a file or folder on disk: a walk that comes back to a folder,
// a source file swapped after it was collected.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

// What a copy does when the target name is taken (the copy itself: fs/file_copy.h).
enum class CollisionRule {
    Refuse,        // leave the existing target alone, report Exists
    RenameBeside,  // store the copy beside it as "name - Kopie.ext", "name - Kopie (2).ext", ...
    Overwrite,     // replace the existing target
};

// Result of the in-use probe.
struct InUseResult {
    bool inUse = false;
    Error error;  // why the file counts as in use
};

// What a copy carries over from its source and checks for changes.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifySeconds = 0;  // last write, seconds since 1970-01-01 UTC
    std::int32_t modifyNanoseconds = 0;
    std::uint32_t permissions = 0;  // read, write and execute bits of owner, group, others
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What the file system of a target folder can hold, found once per run.
struct TargetTraits {
    // Two names that differ only in letter case name one file ("A.txt", "a.txt").
    bool foldsCase = false;
    // Times are stored in local time (FAT, exFAT): the change between summer
    // and winter time shifts them by an hour.
    bool storesLocalTime = false;
    // Names follow the rules of FAT and exFAT (fatNameProblem in fat_names.h).
    bool fatNames = false;
    // The largest file it holds, in bytes.
    std::uint64_t maxFileSize = UINT64_MAX;
    // How the user knows the file system ("FAT32", "exFAT"); empty for the others.
    std::string name;
};

// Which file system a folder lies on, as a later run can know it again: a
// drive or share that went away leaves its empty mount folder on another one.
struct DriveIdentity {
    std::string uuid;    // the file system's UUID; empty when it has none or it cannot be read
    std::string source;  // the mount's source: "/dev/sdb1", "user@host:/dir", "tmpfs"
    std::string type;    // the mount's file system type: "ext4", "fuse.sshfs"

    // False when nothing is known: no run recorded one yet.
    bool known() const { return !uuid.empty() || !source.empty(); }
    // The same file system: by the UUIDs when both have one, else by source and type.
    bool sameDrive(const DriveIdentity& other) const {
        if (!uuid.empty() && !other.uuid.empty()) return uuid == other.uuid;
        return source == other.source && type == other.type;
    }
    friend bool operator==(const DriveIdentity&, const DriveIdentity&) = default;
};

// A regular file opened for reading by a copy; closed when the object goes.
class SourceFile {
public:
    virtual ~SourceFile() = default;

    // Reads up to `size` bytes at the current position into `buffer`; `got`
    // is 0 at the end of the file.
    virtual Error read(char* buffer, std::size_t size, std::size_t& got) = 0;

    // The file's stamp as it is now.
    virtual Error stamp(FileStamp& out) = 0;
};

// A new file being written in a folder, without a name the user can see
// until it is published. Unless published, it is removed without a trace
// when the object goes.
class NewFile {
public:
    virtual ~NewFile() = default;

    // Copies all of `source`, from its start, by the system's fast means (a
    // clone sharing the data, or a copy inside the kernel), telling
    // `pieceDone` the bytes written so far after each piece; when it answers
    // false the copy ends there with kCopyStopped. NotSupported when the
    // system offers no fast way for the two files: nothing has been written
    // then. Leaves the source's read position where it was.
    virtual Error copyFastFrom(SourceFile& source,
                               const std::function<bool(std::uint64_t written)>& pieceDone) = 0;

    // Appends all of `data`.
    virtual Error write(const char* data, std::size_t size) = 0;

    // Gives the file the modification time and permission bits of `stamp`;
    // call after the last write.
    virtual Error applyStamp(const FileStamp& stamp) = 0;

    // Writes what was written out to the drive and waits until the drive has
    // it; a drive that failed to store it gives its error here.
    virtual Error flush() = 0;

    // Writes the file's data out to the drive, waits for it, and drops what the
    // system holds of the file in its cache, so that readBack() reads it from
    // the drive (unlike flush(), the drive's own cache may still hold it). `pastCache` false when
    // that cannot be made sure: a driver in user space (FUSE) keeps a cache of its own, a file
    // system in memory keeps the pages as its storage.
    virtual Error dropCache(bool& pastCache) = 0;

    // Starts writing what was written so far out to the drive, and returns at
    // once: a copy that is read back at its end then waits for less there.
    virtual void startWriteOut() {}

    // Reads up to `size` bytes of what was written, from `offset` on, into
    // `buffer`; `got` is 0 at the end of the file.
    virtual Error readBack(std::uint64_t offset, char* buffer, std::size_t size,
                           std::size_t& got) = 0;

    // Makes the finished file visible as `name` in the folder it was created
    // in. With `replace`, a file of that name is replaced in one step;
    // without it, a taken name gives Exists and changes nothing. Afterwards
    // the object no longer owns the file.
    virtual Error publish(const std::string& name, bool replace) = 0;
};

// What stands at a name below a target folder, links not followed.
struct TargetEntry {
    enum class Type { Missing, File, Folder, Link, Other };
    Type type = Type::Missing;
    // For a File: its last-write time as a DOS date (see getFileModifyDate).
    TDateTime modifyDate = 0;
    // For Missing: the folder that would hold it is there (not removed).
    bool folderThere = false;
    // For a File: its size in bytes.
    std::uint64_t size = 0;
};

// The chosen target folder of a run. Every path given to it is relative to
// it, and no link below it is ever followed (a link met there is an error),
// so nothing a run writes can land outside it.
class TargetRoot {
public:
    virtual ~TargetRoot() = default;

    // The folder as it was opened, ending in a separator.
    virtual const std::string& path() const = 0;

    // Makes folder `relativeDir` with its missing parents; success when it is
    // a folder afterwards. kLinkInTarget when a link stands in the way.
    virtual Error makeFolders(const std::string& relativeDir) = 0;

    // What stands at `relativePath`.
    virtual TargetEntry entry(const std::string& relativePath) = 0;
    // The same look where the date is not needed: a File's modifyDate may be
    // left 0. A back end may answer it from one listing of the folder instead
    // of a look at each name.
    virtual TargetEntry entryWithoutDate(const std::string& relativePath) {
        return entry(relativePath);
    }

    // Creates a new, empty, unpublished file in folder `relativeDir`, which
    // is made first where it is missing.
    virtual Error createNewFile(const std::string& relativeDir, std::unique_ptr<NewFile>& out) = 0;

    // Opens the regular file `relativePath` for reading (kLinkInTarget for a
    // link in the way, kNotRegularFile for anything but a file). With
    // `fromDrive`, what the system's cache holds of it is written out and
    // dropped first, so that it is read from the drive, and `pastCache` tells
    // whether that could be made sure (see NewFile::dropCache); the drive may
    // start reading it at once, so that files opened ahead are read meanwhile.
    virtual Error openFile(const std::string& relativePath, bool fromDrive,
                           std::unique_ptr<SourceFile>& out, bool& pastCache) = 0;

    // Makes a new file as createNewFile does, but on any thread: the costly
    // call that makes it need not wait on the root's own. It may fail where
    // createNewFile would not (a folder removed meanwhile, a file system
    // found to refuse the way it takes); the caller then asks createNewFile.
    using NewFileMaker = std::function<Error(std::unique_ptr<NewFile>& out)>;
    // The maker for folder `relativeDir`, made first where it is missing; empty
    // where this root offers none, or the folder cannot be had. The root's thread only.
    virtual NewFileMaker newFileMaker(const std::string& relativeDir) {
        static_cast<void>(relativeDir);
        return {};
    }
};

// An advisory lock, held until the object goes.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// One run's time with a file system: while it lasts, the file system may keep
// folders open and remember what it learned (the folder of the last source
// file, what each device is). All of it goes with the object, so nothing of
// one run reaches the next and nothing stays open after a run: a source
// folder replaced, or a drive mounted anew, between two runs is looked at
// afresh.
class RunScope {
public:
    virtual ~RunScope() = default;
};

// Every operating-system call of the engine goes through this interface, so
// tests can record or inject faults and a Windows back end can follow.
// Back ends turn their native error codes into Error values at this edge.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The grammar of the paths this file system takes and gives.
    virtual PathStyle pathStyle() const = 0;

    // Whether a source and a new file it opened may be read and written on
    // another thread (one thread at a time a file) while this one goes on.
    virtual bool filesOnAnyThread() const = 0;

    // Begins a run's scope; the calls below keep nothing between them when
    // no scope is open. One scope at a time. `jobName` (empty for none) names
    // the job's record, among the user's state files, of the target folders
    // where the run keeps named temporary files while it writes: the scope
    // first removes what a killed run of the job left in them.
    virtual std::unique_ptr<RunScope> beginRun(const std::string& jobName) = 0;

    // Lists the entries of folder `dir` (without "." and ".."), in the order
    // the file system returns them. When the folder cannot be read, the
    // error, and `out` is empty.
    virtual Error listDirectory(const std::string& dir, std::vector<DirEntry>& out) = 0;
    // The same, with the identity of the folder listed in `identity` (all 0
    // when unknown): a back end may take it from the open folder instead of a
    // look at its path.
    virtual Error listFolder(const std::string& dir, std::vector<DirEntry>& out, FileId& identity) {
        if (!folderId(dir, identity)) identity = {};
        return listDirectory(dir, out);
    }

    // True when `path` exists as a folder (links followed).
    virtual bool isDirectory(const std::string& path) = 0;

    // True when `path` exists and is not a folder (links followed).
    virtual bool fileExists(const std::string& path) = 0;

    // The identity of folder `path`; false when it cannot be read.
    virtual bool folderId(const std::string& path, FileId& out) = 0;

    // True when `folder` lies on a file system that shows the system's state
    // rather than stored files (proc, sysfs, devtmpfs, cgroup, debugfs, ...).
    virtual bool onPseudoFileSystem(const FileId& folder) = 0;

    // True when folder `path` (absolute or relative to the current folder,
    // present or not) names a place on a removable drive that is not plugged
    // in: folders made there would fill the system disk instead.
    virtual bool onUnpluggedDrive(const std::string& path) = 0;

    // The identity of the file system that holds `path` (absolute or relative
    // to the current folder), or would hold it once made: that of the nearest
    // folder on its way that exists. Nothing known when it cannot be found.
    virtual DriveIdentity driveIdentity(const std::string& path) = 0;

    // What the file system holding folder `folder` can hold. It may write and
    // remove a probe file in the folder to find out. Asked once at the start
    // of a run: what was learned of the target's file system before is
    // forgotten, as another drive may be mounted there now.
    virtual TargetTraits targetTraits(const std::string& folder) = 0;

    // The same found by looking alone, for a run that writes nothing: the
    // folder need not be there (the nearest folder above it that is stands
    // in), whether it folds case is read from names already there, else
    // from the kind of its file system.
    virtual TargetTraits targetTraitsByLooking(const std::string& folder) = 0;

    // Whether new files and folders could be made in folder `folder`, or,
    // while it is missing, whether it could be made: found by looking alone,
    // at it or at the nearest folder above it that is there. Success, else
    // the error the making would likely meet (NotAFolder where a file
    // stands in the way, AccessDenied, also for a read-only file system).
    virtual Error mayWriteInto(const std::string& folder) = 0;

    // The size of file `path` in bytes (links followed); none when it cannot
    // be read.
    virtual std::optional<std::uint64_t> fileSize(const std::string& path) = 0;

    // Creates folder `path` with all missing parents. Success when the
    // folder exists afterwards, else the error of the failing step (Exists
    // when a file stands at `path`).
    virtual Error createDirectories(const std::string& path) = 0;

    // Whether `path` is in use: it cannot be opened for reading and writing,
    // or another process holds it open. A missing or read-only file is in use;
    // a FIFO, socket or device is never opened and not in use (the copy
    // reports it).
    virtual InUseResult isFileInUse(const std::string& path) = 0;

    // The last-write time of `path` as a DOS date (local time, 2-second steps,
    // 1980..2107) turned into a TDateTime; 0 when the file cannot be read or
    // its time lies outside that range.
    virtual TDateTime getFileModifyDate(const std::string& path) = 0;

    // Opens `path` for a copy when it is a regular file and reads its stamp.
    // A FIFO, socket or device is never opened and gives kNotRegularFile; a
    // folder gives IsAFolder. With an `expected` identity (from the
    // collection) the file opened must be that one, reached without a link
    // in its last step; else kSourceChanged. Without one, links are followed.
    virtual Error openSource(const std::string& path, const FileId* expected,
                             std::unique_ptr<SourceFile>& out, FileStamp& stamp) = 0;

    // Opens folder `folder` (links in its own path followed) as the target
    // root of a run.
    virtual Error openTargetRoot(const std::string& folder, std::unique_ptr<TargetRoot>& out) = 0;

    // Reads the whole file `path` into `out`.
    virtual Error readWholeFile(const std::string& path, std::string& out) = 0;

    // Replaces (or creates) file `path` with `content`: written whole to a
    // temporary file in the same folder, flushed to the disk and renamed over
    // `path`, so readers see the old or the new file, never a part; someone
    // reading the old one never stops it. A link is written through to the
    // file it names, which keeps its owner, group and mode. A write-protected
    // file is refused. On failure the old file is untouched and nothing is
    // left behind; temporary files of earlier saves that were killed go.
    virtual Error replaceFileAtomically(const std::string& path, const std::string& content) = 0;

    // Makes `path` the current directory.
    virtual Error setCurrentDirectory(const std::string& path) = 0;

    // The folder of the running program file, ending in a separator.
    virtual std::string programFolder() = 0;

    // The folder of the job's settings file `fileName`, ending in a
    // separator: the program's folder when a copy of the file lies there that
    // this user can save (portable use), else configFolder().
    virtual std::string jobFolder(const std::string& fileName) = 0;

    // This user's configuration folder of the program, ending in a separator
    // (Linux: $XDG_CONFIG_HOME/halvaro/, by default ~/.config/halvaro/); it
    // need not exist yet.
    virtual std::string configFolder() = 0;

    // This user's folder for the state of jobs (Linux: $XDG_STATE_HOME/halvaro/,
    // by default ~/.local/state/halvaro/), made private when missing; ending
    // in a separator. Empty when it cannot be made.
    virtual std::string stateFolder() = 0;
    // The same folder's path, whether it is there or not: reading makes nothing.
    virtual std::string stateFolderPath() = 0;

    // This user's home folder, ending in a separator.
    virtual std::string homeFolder() = 0;

    // Takes the advisory lock `name` among this user's run-time files (never
    // beside a job, whose folder may be read-only or shared) for this process;
    // Busy when another process holds it.
    virtual Error lockRunFile(const std::string& name, std::unique_ptr<FileLock>& out) = 0;

    // The file `path` names, absolute, with links and "." and ".." resolved;
    // for a file not there yet, its folder resolved. `path` made absolute
    // when not even the folder is there.
    virtual std::string resolvedPath(const std::string& path) = 0;

    // `path` made absolute against the current directory (not resolved).
    virtual std::string absolutePath(const std::string& path) = 0;

    // The current directory.
    virtual std::string currentDirectory() = 0;
};

// The file system of the platform this build runs on.
std::unique_ptr<FileSystem> makePlatformFileSystem();

}  // namespace halvaro::fs
