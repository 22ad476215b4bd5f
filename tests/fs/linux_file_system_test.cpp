/*
 * Runs the Linux back end, the error type and the job folder choice against real files in
 * temporary folders and compares results with exact errno values. Each file system test builds its
 * own folder and asks makePlatformFileSystem() for a back end, then checks both the answer and
 * what is left on disk. Checks that depend on denied access run through
 * test::runWithoutAccessOverride, because root would pass them regardless of mode bits. Some tests
 * change what the whole process shares, the working directory and environment variables, so the
 * tests here must not run side by side in one process.
 */
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fs/error.h"
#include "fs/file_system.h"
#include "fs/posix_job_files.h"
#include "support/error_printer.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::fs {
namespace {

using test::namesIn;
using test::readFile;
using test::TempDir;

// Links are reported as links, while isDirectory tells about their target: "to-sub" is both a link
// and a folder, "dangling" a link and no folder. A link without a target must still be listed and
// must not make the whole listing fail.
TEST(LinuxFileSystemTest, ListsEntriesWithTypeHiddenAndLinks) {
    TempDir dir;
    dir.writeFile("plain.txt", "x");
    dir.writeFile(".hidden", "x");
    dir.makeDir("sub");
    dir.makeDir(".git");
    ASSERT_EQ(::symlink("sub", (dir / "to-sub").c_str()), 0);
    ASSERT_EQ(::symlink("plain.txt", (dir / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);

    auto fileSystem = makePlatformFileSystem();
    std::vector<DirEntry> entries;
    ASSERT_EQ(fileSystem->listDirectory(dir.path(), entries), Error());
    // A folder is read in no fixed order. Sorted by bytes, '.' comes before the letters, so the
    // table below has to stand in that same order, with ".git" and ".hidden" first.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });

    struct Expected {
        const char* name;
        bool isDirectory, isLink, hidden;
    };
    const Expected expected[] = {
        {".git", true, false, true},      {".hidden", false, false, true},
        {"dangling", false, true, false}, {"plain.txt", false, false, false},
        {"sub", true, false, false},      {"to-file", false, true, false},
        {"to-sub", true, true, false},
    };
    // Must stop the test on a mismatch, since the loop indexes the table by the number of entries.
    // It also shows that "." and ".." are not listed.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].isDirectory, expected[i].isDirectory);
        EXPECT_EQ(entries[i].isLink, expected[i].isLink);
        EXPECT_EQ(entries[i].hidden, expected[i].hidden);
        EXPECT_FALSE(entries[i].system);
    }

    // The vector still holds the seven entries from above, so the emptiness check after this call
    // proves that a failed listing clears old results.
    EXPECT_EQ(fileSystem->listDirectory(dir / "missing", entries), Error::fromNative(ENOENT));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(fileSystem->listDirectory(dir / "plain.txt", entries), Error::fromNative(ENOTDIR));
}

TEST(LinuxFileSystemTest, FolderAndFileTestsFollowLinks) {
    TempDir dir;
    dir.writeFile("f", "x");
    dir.makeDir("d");
    ASSERT_EQ(::symlink("d", (dir / "link-d").c_str()), 0);
    auto fileSystem = makePlatformFileSystem();

    EXPECT_TRUE(fileSystem->isDirectory(dir / "d"));
    EXPECT_TRUE(fileSystem->isDirectory(dir / "link-d"));
    EXPECT_FALSE(fileSystem->isDirectory(dir / "f"));
    EXPECT_FALSE(fileSystem->isDirectory(dir / "missing"));
    EXPECT_TRUE(fileSystem->fileExists(dir / "f"));
    EXPECT_FALSE(fileSystem->fileExists(dir / "d"));
    EXPECT_FALSE(fileSystem->fileExists(dir / "missing"));

    // The identity belongs to the folder reached, not to the path: "d" and the link to it compare
    // equal, which is how two spellings of one place can be recognised.
    FileId direct, viaLink, other;
    ASSERT_TRUE(fileSystem->folderId(dir / "d", direct));
    ASSERT_TRUE(fileSystem->folderId(dir / "link-d", viaLink));
    ASSERT_TRUE(fileSystem->folderId(dir.path(), other));
    EXPECT_EQ(direct, viaLink);
    EXPECT_NE(direct, other);
    EXPECT_FALSE(fileSystem->folderId(dir / "missing", other));
}

// A collected file is opened as it stands: whatever took its place since is
// refused by what was opened, at once (a FIFO is never waited on), and only the
// very file collected is read.
TEST(LinuxFileSystemTest, ACollectedFileReplacedSinceIsRefused) {
    // `replace` is handed the path after the collected file has lost its name there, and puts
    // something else in its place.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> replace;
        Error expected;
    };
    // The order of the back end's checks shows in the results. A FIFO also has another identity
    // than the collected file, yet is reported as not regular, so its type is decided first. A
    // link is refused as changed whatever it leads to, regular file or device.
    const Case cases[] = {
        {"unchanged", [](const std::string&) {}, Error()},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         kNotRegularFile},
        {"link to a file",
         [](const std::string& path) { ASSERT_EQ(::symlink("/etc/hostname", path.c_str()), 0); },
         kSourceChanged},
        {"link to a device",
         [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
         kSourceChanged},
        {"another file", [](const std::string& path) { ASSERT_TRUE(std::ofstream(path) << "neu"); },
         kSourceChanged},
        {"folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
         Error::fromNative(EISDIR)},
    };
    auto fileSystem = makePlatformFileSystem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.writeFile("brief.txt", "alt");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // Device and inode together name the file; an inode number alone is unique only within one
        // file system.
        const FileId collected{st.st_dev, st.st_ino};
        // The collected file stays open elsewhere: its inode cannot be reused.
        std::ifstream held(path);
        if (std::string_view(c.name) != "unchanged") {
            // Without this, mkfifo, symlink and mkdir would fail with EEXIST, and the "another
            // file" case would merely truncate the collected file, keeping its inode and so its
            // identity.
            ASSERT_EQ(::unlink(path.c_str()), 0);
            c.replace(path);
        }
        std::unique_ptr<SourceFile> opened;
        FileStamp stamp;
        EXPECT_EQ(fileSystem->openSource(path, &collected, opened, stamp), c.expected);
        // An opened file is handed out exactly on success; every refusal leaves the pointer null.
        EXPECT_EQ(opened != nullptr, c.expected.ok());
    }
}

// A trailing slash is accepted. A file in the way gives two different errors: EEXIST when it has
// the wanted name itself, ENOTDIR when it stands where a parent is needed.
TEST(LinuxFileSystemTest, CreatesFoldersWithAllParents) {
    TempDir dir;
    dir.writeFile("file", "x");
    auto fileSystem = makePlatformFileSystem();

    EXPECT_EQ(fileSystem->createDirectories(dir / "a/b/c/"), Error());
    EXPECT_TRUE(fileSystem->isDirectory(dir / "a/b/c"));
    EXPECT_EQ(fileSystem->createDirectories(dir / "a/b"), Error())
        << "an existing folder is success";
    EXPECT_EQ(fileSystem->createDirectories(dir / "file"), Error::fromNative(EEXIST));
    EXPECT_EQ(fileSystem->createDirectories(dir / "file/sub"), Error::fromNative(ENOTDIR));
}

TEST(LinuxFileSystemTest, CreatingBelowAReadOnlyFolderReportsAccessDenied) {
    TempDir dir;
    const std::string locked = dir.makeDir("locked");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const int result = test::runWithoutAccessOverride([&] {
        // The callback's result is a plain number, so the error travels as its errno code and is
        // compared with EACCES outside.
        return makePlatformFileSystem()->createDirectories(locked + "/new/deeper").nativeCode();
    });
    EXPECT_EQ(result, EACCES);
    EXPECT_FALSE(std::filesystem::exists(locked + "/new"));
}

TEST(LinuxFileSystemTest, ReplacesAFileWholeKeepingItsPermissions) {
    TempDir dir;
    const std::string path = dir.writeFile("setup.qvs", "old");
    // A mode unlike the 0644 a new file gets under the common umask 022, so that a replacement
    // made with default permissions would be noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    auto fileSystem = makePlatformFileSystem();

    ASSERT_EQ(fileSystem->replaceFileAtomically(path, "new content"), Error());
    EXPECT_EQ(readFile(path), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(fileSystem->replaceFileAtomically(dir / "fresh.qvs", "first"), Error());
    EXPECT_EQ(readFile(dir / "fresh.qvs"), "first");
    // Exactly the two targets remain: the temporary file must be gone after replacing an old file
    // as well as after creating a new one.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fresh.qvs", "setup.qvs"}));

    std::string read;
    EXPECT_EQ(fileSystem->readWholeFile(path, read), Error());
    EXPECT_EQ(read, "new content");
    // `read` holds "new content" at this point; a failed read has to empty it, so that stale text
    // cannot pass for the file's.
    EXPECT_EQ(fileSystem->readWholeFile(dir / "missing", read), Error::fromNative(ENOENT));
    EXPECT_TRUE(read.empty());
}

TEST(LinuxFileSystemTest, AFailedReplaceLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    dir.makeDir("settings.qvs");  // a folder where the file should be: the rename fails
    dir.writeFile("settings.qvs/keep", "old");
    auto fileSystem = makePlatformFileSystem();

    EXPECT_EQ(fileSystem->replaceFileAtomically(dir / "settings.qvs", "new"),
              Error::fromNative(EISDIR));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"settings.qvs"});
    EXPECT_EQ(readFile(dir / "settings.qvs/keep"), "old");

    // The second way to fail: the file keeps its own mode and only its folder loses write
    // permission. Writing in place could still succeed, but a replacement needs a new name in the
    // folder and gets EACCES. The file has to be placed before the chmod, or an ordinary user
    // could not create it.
    const std::string locked = dir.makeDir("locked");
    const std::string target = dir.writeFile("locked/setup.qvs", "old");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const int result = test::runWithoutAccessOverride([&] {
        return makePlatformFileSystem()->replaceFileAtomically(target, "new").nativeCode();
    });
    EXPECT_EQ(result, EACCES);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(namesIn(locked), std::vector<std::string>{"setup.qvs"});
}

TEST(LinuxFileSystemTest, CurrentDirectoryProgramFolderAndAbsolutePaths) {
    TempDir dir;
    auto fileSystem = makePlatformFileSystem();
    // The working directory belongs to the process; it is put back below, before the temporary
    // folder goes away.
    const std::string before = fileSystem->currentDirectory();

    ASSERT_EQ(fileSystem->setCurrentDirectory(dir.path()), Error());
    // The kernel reports the working directory with links resolved, so a temporary path that leads
    // through a link would not compare equal as it stands.
    const std::string canonical = std::filesystem::canonical(dir.path()).string();
    EXPECT_EQ(fileSystem->currentDirectory(), canonical);
    EXPECT_EQ(fileSystem->absolutePath("Backup/"), canonical + "/Backup/");
    // Dropping "name/.." from the text can change the place meant when the name is a link, so the
    // path is only prefixed.
    EXPECT_EQ(fileSystem->absolutePath("../x"), canonical + "/../x") << "not resolved";
    EXPECT_EQ(fileSystem->absolutePath("/etc"), "/etc");
    EXPECT_EQ(fileSystem->setCurrentDirectory(dir / "missing"), Error::fromNative(ENOENT));
    ASSERT_EQ(fileSystem->setCurrentDirectory(before), Error());

    const std::string programFolder = fileSystem->programFolder();
    ASSERT_FALSE(programFolder.empty());
    EXPECT_EQ(programFolder.back(), '/');
    // /proc/self/exe links to the running binary. parent_path() gives no trailing slash, while
    // programFolder() promises one so that names can be appended directly.
    EXPECT_EQ(programFolder,
              std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/");
}

TEST(ErrorTextTest, SystemTextsInTheUsersLanguageWithoutTrailingStops) {
    // LC_ALL outranks LANG and LC_MESSAGES, so the English texts below hold on a machine set to
    // another language.
    ASSERT_EQ(::setenv("LC_ALL", "C", 1), 0);
    EXPECT_EQ(SystemErrorText(0), "Success");
    EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
    EXPECT_EQ(SystemErrorText(123456), "") << "a code the system does not know has no text";
    EXPECT_EQ(Error::fromNative(ENOSPC).text(), "No space left on device");
    // The program's own errors carry their own text, which stays German even under the C locale
    // set above.
    EXPECT_EQ(kNotRegularFile.text(),
              "Keine gewöhnliche Datei (FIFO, Socket oder Gerät), nicht kopiert");
    // Success has no text as an Error, although the system's text for code 0 is "Success".
    EXPECT_EQ(Error().text(), "");
    ::unsetenv("LC_ALL");
}

// Shared code decides by the kind alone, so every code it may meet must land
// on the right one, and the code the back end picks for a kind must give it back.
TEST(ErrorTextTest, SystemCodesGiveTheirPortableKind) {
    // Several codes share a kind: a folder that is not empty counts as Exists, and a read-only
    // file system as AccessDenied.
    const std::pair<int, ErrorKind> cases[] = {
        {0, ErrorKind::None},
        {ENOENT, ErrorKind::NotFound},
        {EEXIST, ErrorKind::Exists},
        {ENOTEMPTY, ErrorKind::Exists},
        {EACCES, ErrorKind::AccessDenied},
        {EPERM, ErrorKind::AccessDenied},
        {EROFS, ErrorKind::AccessDenied},
        {ENOSPC, ErrorKind::NoSpace},
        {EDQUOT, ErrorKind::NoSpace},
        {ENOTDIR, ErrorKind::NotAFolder},
        {EISDIR, ErrorKind::IsAFolder},
        {ENAMETOOLONG, ErrorKind::NameTooLong},
        {EINVAL, ErrorKind::NameNotAllowed},
        {EOPNOTSUPP, ErrorKind::NotSupported},
        {ENOSYS, ErrorKind::NotSupported},
        {EXDEV, ErrorKind::NotSupported},
        {EBUSY, ErrorKind::Busy},
        {EAGAIN, ErrorKind::Busy},
        {ECANCELED, ErrorKind::Cancelled},
        {EIO, ErrorKind::Other},
    };
    for (const auto& [code, kind] : cases) {
        SCOPED_TRACE(code);
        const Error error = Error::fromNative(code);
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(error.nativeCode(), code);
        EXPECT_EQ(error.ok(), code == 0);
        EXPECT_FALSE(error.isOwn());
        // The round trip starts from the kind, not the code: for EPERM, the code picked for
        // AccessDenied may be another one, as long as it maps back to AccessDenied. Other is left
        // out because it gathers codes with no kind of their own.
        if (kind != ErrorKind::Other) {
            EXPECT_EQ(Error::of(kind).kind(), kind);
        }
    }
    EXPECT_EQ(Error::of(ErrorKind::Cancelled), Error::fromNative(ECANCELED));
    EXPECT_TRUE(kSourceChanged.is(ErrorKind::Changed));
    EXPECT_TRUE(kSourceChanged.isOwn());
    EXPECT_NE(kSourceChanged, kNotRegularFile);
    // Own errors with equal kind and code still differ when their texts do.
    EXPECT_NE(Error::own(ErrorKind::Changed, 1, "a"), Error::own(ErrorKind::Changed, 1, "b"));
    EXPECT_EQ(kSourceChanged.code(), 1002);
    // An own error has no errno, so a native code of 0 does not by itself mean success; ok() has
    // to be asked.
    EXPECT_EQ(kSourceChanged.nativeCode(), 0);
}

// Trimming goes on through any mix of these characters: "finden. . \n." loses six and ends at
// "finden". Stops inside, as in "3.5", and blanks at the start stay, and a text of nothing but
// such characters becomes empty.
TEST(ErrorTextTest, TrimsBlanksLineBreaksAndFullStopsAtTheEnd) {
    const std::pair<const char*, const char*> cases[] = {
        {"Zugriff verweigert.\r\n", "Zugriff verweigert"},
        {"Das System kann die Datei nicht finden. . \n.", "Das System kann die Datei nicht finden"},
        {"Version 3.5 fehlt\t", "Version 3.5 fehlt"},
        {" .Anfang bleibt", " .Anfang bleibt"},
        {". \r\n", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(trimmedErrorText(text), expected);
    }
}

// An empty job file in `folder`, as the user places one for portable use.
void placeJob(const std::string& folder) {
    // The name is appended directly, so `folder` must end in '/'.
    const int fd = ::open((folder + "setup.qvs").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

// Where the job lives: beside the program only as a portable copy, a job file
// someone placed there that this user can save; else in the user's
// configuration folder, also where the program's folder is the user's to
// write (~/.local/bin).
TEST(JobFolderTest, BesideTheProgramOnlyAsASavablePortableCopy) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", (dir / "konfig").c_str(), 1);
    // The test does not create this folder: the choice of place has to come out right before any
    // configuration exists.
    const std::string config = dir / "konfig/halvaro/";
    const struct {
        const char* name;
        std::function<void(const std::string& folder)> prepare;  // the program's, ending in '/'
        bool portable;
    } cases[] = {
        {"a copy placed there", [](const std::string& f) { placeJob(f); }, true},
        {"a writable folder without a copy", [](const std::string&) {}, false},
        {"a write-protected copy",
         [](const std::string& f) {
             // Replacing by rename would need write permission on the folder alone; the
             // write-protected file is still enough to rule the portable copy out.
             placeJob(f);
             ::chmod((f + "setup.qvs").c_str(), 0444);
         },
         false},
        {"a copy in a folder the user may not write",
         [](const std::string& f) {
             // The copy comes first, since in a folder already at 0555 an ordinary user could not
             // create it. Here the file is writable and the folder decides.
             placeJob(f);
             ::chmod(f.c_str(), 0555);
         },
         false},
        {"a folder under the name",
         [](const std::string& f) { ::mkdir((f + "setup.qvs").c_str(), 0755); }, false},
    };
    // Gives each case a folder of its own, programm0 to programm4, so that a copy placed for one
    // case cannot decide the next.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = dir.makeDir("programm" + std::to_string(n++)) + "/";
        c.prepare(program);
        const std::string expected = c.portable ? program : config;
        // As a user sees it: root's override would let it write anywhere.
        EXPECT_EQ(test::runWithoutAccessOverride(
                      [&] { return posixJobFolder(program, "setup.qvs") == expected ? 0 : 1; }),
                  0);
        ::chmod(program.c_str(), 0755);
    }
    EXPECT_EQ(posixConfigFolder(), config);
    ::setenv("XDG_CONFIG_HOME", "relativ", 1);  // only an absolute folder counts
    const char* home = std::getenv("HOME");
    // Building a std::string from a null pointer is undefined, so the test ends here when HOME is
    // not set.
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(posixConfigFolder(), std::string(home) + "/.config/halvaro/");
    ::unsetenv("XDG_CONFIG_HOME");
    // With the variable gone the answer is the same as for a relative value: .config below the
    // home folder.
    EXPECT_EQ(posixJobFolder("/usr/bin/", "setup.qvs"), std::string(home) + "/.config/halvaro/");
}

TEST(JobFolderTest, HomeFolderFromTheEnvironmentElseTheAccount) {
    // Copied into a string because the setenv calls below may invalidate the pointer getenv
    // returned.
    const std::string saved = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/anna/", 1);
    // A slash already there is not doubled, and for the root folder, below, the result stays "/".
    EXPECT_EQ(posixHomeFolder(), "/home/anna/");
    ::setenv("HOME", "/", 1);
    EXPECT_EQ(posixHomeFolder(), "/");
    ::unsetenv("HOME");
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    // The account's folder gets the closing slash too: "/root" becomes "/root/", while "/" is left
    // alone.
    EXPECT_EQ(posixHomeFolder(),
              std::string(account->pw_dir) + (std::string(account->pw_dir) == "/" ? "" : "/"));
    ::setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace halvaro::fs
