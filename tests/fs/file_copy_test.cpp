/*
 * Checks that copying a file leaves its target name with either the old content or the whole new
 * one, with the right time and mode and no temporary beside it. Most tests call copyFile through a
 * FaultyFileSystem, which wraps the real one to limit reads, fail a chosen call or run a hook
 * between two steps; then they compare contents and the names in the folder. Others drive the
 * lower parts directly: StagedCopy by open, write and finish, NewFile by write and publish, and
 * TemporariesRecord across two runs. Some need root.
 */
#include "fs/file_copy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fs/linux_copy_files.h"
#include "fs/linux_target_root.h"
#include "fs/linux_write_abilities.h"
#include "fs/posix_temporaries_record.h"
#include "support/error_printer.h"
#include "support/faulty_file_system.h"
#include "support/named_temporaries.h"
#include "support/patterned.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::fs {
namespace {

using test::FaultyFileSystem;
using test::NamedTemporaries;
using test::namesIn;
using test::patterned;
using test::readFile;
using test::TempDir;

// Sets the access and the modification time alike. A failed ASSERT leaves only this helper; the
// calling test goes on.
void setTimes(const std::string& path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// When stat fails, the test is marked as failed and the caller gets a zeroed struct, so its later
// comparisons may fail as well.
struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Folder `path`, opened for new files.
SharedFolder openFolder(const std::string& path) {
    return std::make_shared<const UniqueFd>(::open(path.c_str(), O_DIRECTORY | O_RDONLY));
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// function returns. The hooks below rely on this: the change must be visible to the very next look
// at the source.
void appendTo(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

class FileCopyTest : public ::testing::Test {
protected:
    TempDir m_dir;
    std::unique_ptr<FileSystem> m_platform = makePlatformFileSystem();
};

TEST_F(FileCopyTest, CopiesContentTimeAndModeIntoNewFolders) {
    // The 17 bytes beyond 3 MiB make the last piece a short one, whatever round piece size is
    // used.
    const std::string source = m_dir.writeFile("src/Brief.doc", patterned(3 * 1024 * 1024 + 17));
    ASSERT_EQ(::chmod(source.c_str(), 0750), 0);
    setTimes(source, 1500000000, 123456789);

    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "kernel fast path" : "read and write");
        FaultyFileSystem fileSystem(*m_platform);
        fileSystem.faults.allowFastCopy = fast;
        const std::string target = m_dir / (fast ? "fast/a/b/Brief.doc" : "slow/a/b/Brief.doc");
        ASSERT_EQ(copyFile(fileSystem, source, target, CollisionRule::Refuse), Error());
        EXPECT_EQ(readFile(target), readFile(source));
        const struct stat st = statOf(target);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
        EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
        // Without this check a fast copy that quietly fell back to reading and writing would pass
        // unnoticed: no reads means that the kernel did the copy.
        EXPECT_EQ(fileSystem.reads() > 0, !fast);
        // A temporary file left behind would show up as a second name.
        EXPECT_EQ(namesIn(m_dir / (fast ? "fast/a/b" : "slow/a/b")),
                  std::vector<std::string>{"Brief.doc"});
    }
}

// The new file made on the writing thread: the copy is whole with its time
// and mode, and where that thread cannot make it (its folder removed since
// the open, with or without another in its place) finish() makes it the
// root's own way. A source that cannot be opened makes no folder.
TEST_F(FileCopyTest, TheTargetMadeOnTheWritingThreadFallsBackToTheRoot) {
    const std::string source = m_dir.writeFile("src/Brief.doc", patterned(70000));
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
    setTimes(source, 1500000000, 5);
    std::unique_ptr<TargetRoot> root;
    ASSERT_EQ(m_platform->openTargetRoot(m_dir.makeDir("ziel"), root), Error());
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> betweenOpenAndWrite;
    };
    // A folder made anew has the same path but is a different folder: a descriptor opened earlier
    // still refers to the removed one, where no file can be made any more. The last two cases
    // therefore both need the fallback.
    const Case cases[] = {
        {"left alone", [](const std::string&) {}},
        {"folder removed", [](const std::string& folder) { ::rmdir(folder.c_str()); }},
        {"folder made anew",
         [](const std::string& folder) {
             ::rmdir(folder.c_str());
             ::mkdir(folder.c_str(), 0755);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = std::string("a/") + c.name;
        StagedCopy copy(*m_platform, *root,
                        {source,
                         nullptr,
                         dir + "/Brief.doc",
                         CollisionRule::Refuse,
                         UINT64_MAX,
                         {},
                         false,
                         {}});
        copy.openLeavingTarget();
        // Runs between the two steps on this thread, so the folder is always gone before the
        // writing starts and the result does not hang on timing.
        c.betweenOpenAndWrite(m_dir / "ziel/" + dir);
        // The join ends the writing thread before finish() is called, so the copy is never used by
        // two threads at once and the captured reference stays valid.
        std::thread([&copy] { copy.write(); }).join();
        ASSERT_EQ(copy.finish(), Error());
        EXPECT_EQ(readFile(m_dir / "ziel/" + dir + "/Brief.doc"), readFile(source));
        const struct stat st = statOf(m_dir / "ziel/" + dir + "/Brief.doc");
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
        EXPECT_EQ(namesIn(m_dir / "ziel/" + dir), std::vector<std::string>{"Brief.doc"});
    }
    // Nothing is checked after the open or the write: the failure to open the source is kept and
    // comes back from finish().
    StagedCopy missing(*m_platform, *root,
                       {m_dir / "src/fehlt.doc",
                        nullptr,
                        "b/fehlt.doc",
                        CollisionRule::Refuse,
                        UINT64_MAX,
                        {},
                        false,
                        {}});
    missing.openLeavingTarget();
    missing.write();
    EXPECT_TRUE(missing.finish().is(ErrorKind::NotFound));
    // Only the folder of the cases above is there; b would appear if the target's folder were made
    // before the source is known to open.
    EXPECT_EQ(namesIn(m_dir / "ziel"), std::vector<std::string>{"a"});
}

TEST_F(FileCopyTest, CopiesEmptyFilesAndKeepsNoSpecialModeBits) {
    const std::string source = m_dir.writeFile("empty", "");
    // 04755 is 0755 plus the set-user bit. An empty source has no piece to write, yet the file
    // must be published with its rights all the same.
    ASSERT_EQ(::chmod(source.c_str(), 04755), 0);
    ASSERT_EQ(copyFile(*m_platform, source, m_dir / "out/empty", CollisionRule::Refuse), Error());
    EXPECT_EQ(readFile(m_dir / "out/empty"), "");
    EXPECT_EQ(statOf(m_dir / "out/empty").st_mode & 07777, 0755u)
        << "a copy never hands out set-user rights";
}

TEST_F(FileCopyTest, CollisionRules) {
    const std::string source = m_dir.writeFile("new/Brief.doc", "new");
    const std::string target = m_dir.writeFile("out/Brief.doc", "old");

    EXPECT_EQ(copyFile(*m_platform, source, target, CollisionRule::Refuse),
              Error::fromNative(EEXIST));
    EXPECT_EQ(readFile(target), "old");

    ASSERT_EQ(copyFile(*m_platform, source, target, CollisionRule::RenameBeside), Error());
    // The first call took \"Brief - Kopie.doc\", so the second has to count on to \"(2)\".
    ASSERT_EQ(copyFile(*m_platform, source, target, CollisionRule::RenameBeside), Error());
    // The numbered copy comes first because a space sorts before a full stop.
    EXPECT_EQ(namesIn(m_dir / "out"), (std::vector<std::string>{"Brief - Kopie (2).doc",
                                                                "Brief - Kopie.doc", "Brief.doc"}));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(readFile(m_dir / "out/Brief - Kopie.doc"), "new");
    EXPECT_EQ(readFile(m_dir / "out/Brief - Kopie (2).doc"), "new");

    ASSERT_EQ(copyFile(*m_platform, source, target, CollisionRule::Overwrite), Error());
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(namesIn(m_dir / "out").size(), 3u);

    // Without a collision, rename-beside keeps the name.
    ASSERT_EQ(copyFile(*m_platform, source, m_dir / "out/Other.doc", CollisionRule::RenameBeside),
              Error());
    EXPECT_EQ(readFile(m_dir / "out/Other.doc"), "new");
}

TEST_F(FileCopyTest, RefuseAlsoSparesFoldersAndDanglingLinks) {
    const std::string source = m_dir.writeFile("a.txt", "new");
    m_dir.makeDir("out/a.txt");
    // The link leads nowhere, so a check that follows links would call the name free. Refuse has
    // to look at the name itself, and nothing may be created through the link either.
    ASSERT_EQ(::symlink("nowhere", (m_dir / "out/link.txt").c_str()), 0);
    EXPECT_EQ(copyFile(*m_platform, source, m_dir / "out/a.txt", CollisionRule::Refuse),
              Error::fromNative(EEXIST));
    EXPECT_EQ(copyFile(*m_platform, source, m_dir / "out/link.txt", CollisionRule::Refuse),
              Error::fromNative(EEXIST));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "nowhere"));
    // The taken name counts before any trouble with the source.
    EXPECT_EQ(copyFile(*m_platform, m_dir / "missing", m_dir / "out/a.txt", CollisionRule::Refuse),
              Error::fromNative(EEXIST));
    EXPECT_EQ(namesIn(m_dir / "out"), (std::vector<std::string>{"a.txt", "link.txt"}));
}

// Another program may take a name between the look and the publish: its file stays.
TEST_F(FileCopyTest, ANameTakenMeanwhileIsNeverOverwritten) {
    const std::string source = m_dir.writeFile("a.txt", "ours");
    const std::string target = m_dir / "out/a.txt";
    FaultyFileSystem fileSystem(*m_platform);
    // The hook runs after the copy has found the name free and just before it publishes. Only a
    // publish that itself refuses to replace can keep the other file; a second look beforehand
    // would leave a gap.
    fileSystem.faults.beforePublish = [&](const std::string& path) {
        // Two names are taken this way, so RenameBeside has to move on twice: from a.txt to \"a -
        // Kopie.txt\" and then to \"a - Kopie (2).txt\".
        if (path == target || path == m_dir / "out/a - Kopie.txt") {
            std::ofstream(path, std::ios::app) << "theirs";
        }
    };
    EXPECT_EQ(copyFile(fileSystem, source, target, CollisionRule::Refuse),
              Error::fromNative(EEXIST));
    EXPECT_EQ(readFile(target), "theirs");
    EXPECT_EQ(namesIn(m_dir / "out"), std::vector<std::string>{"a.txt"});

    // The name must be free again at the first look, so that only the hook takes it.
    std::filesystem::remove(target);
    ASSERT_EQ(copyFile(fileSystem, source, target, CollisionRule::RenameBeside), Error());
    EXPECT_EQ(readFile(target), "theirs");
    EXPECT_EQ(readFile(m_dir / "out/a - Kopie.txt"), "theirs");
    EXPECT_EQ(readFile(m_dir / "out/a - Kopie (2).txt"), "ours");
}

TEST(CopyNameBesideTest, InsertsBeforeTheLastExtension) {
    // The text goes before the last dot, so archiv.tar.gz splits into archiv.tar and .gz. A dot at
    // the very start begins no extension, a dot at the end is kept, and the number appears only
    // from 2 on.
    const struct {
        const char* name;
        int number;
        const char* expected;
    } cases[] = {
        {"Brief.doc", 1, "Brief - Kopie.doc"},
        {"Brief.doc", 2, "Brief - Kopie (2).doc"},
        {"archiv.tar.gz", 3, "archiv.tar - Kopie (3).gz"},
        {"README", 1, "README - Kopie"},
        {".profile", 1, ".profile - Kopie"},
        {"Ende.", 1, "Ende - Kopie."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copyNameBeside(c.name, c.number), c.expected);
    }
}

TEST_F(FileCopyTest, AFailedCopyLeavesTheOldTargetAndNoTemporary) {
    const std::string source = m_dir.writeFile("src/data.bin", patterned(std::size_t{5} << 20));
    // 0 means that this kind of call does not fail. With reads of at most 1 MiB from a 5 MiB
    // source, the third read fails when 2 MiB have been read, so a partly written file really
    // exists at that point.
    const struct {
        const char* name;
        int failRead, failWrite, error;
    } cases[] = {
        {"read fails mid-file", 3, 0, EIO},
        {"disk full on the second write", 0, 2, ENOSPC},
        {"write error on the first write", 0, 1, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = m_dir.writeFile("out/data.bin", "old content");
        // RenameBeside is included because a failed copy must not leave a partial file under a new
        // name either.
        for (const auto rule : {CollisionRule::Overwrite, CollisionRule::RenameBeside}) {
            // A new wrapper for each rule, so that the numbers of the failing calls count from the
            // start again.
            FaultyFileSystem fileSystem(*m_platform);
            fileSystem.faults.maxReadSize = std::size_t{1} << 20;
            fileSystem.faults.failReadNumber = c.failRead;
            fileSystem.faults.readError = c.error;
            fileSystem.faults.failWriteNumber = c.failWrite;
            fileSystem.faults.writeError = c.error;
            EXPECT_EQ(copyFile(fileSystem, source, target, rule), Error::fromNative(c.error));
            EXPECT_EQ(readFile(target), "old content");
            EXPECT_EQ(namesIn(m_dir / "out"), std::vector<std::string>{"data.bin"});
        }
    }
}

TEST_F(FileCopyTest, ShortReadsStillGiveTheWholeFile) {
    const std::string source = m_dir.writeFile("odd.bin", patterned(100000));
    FaultyFileSystem fileSystem(*m_platform);
    fileSystem.faults.maxReadSize = 7;
    ASSERT_EQ(copyFile(fileSystem, source, m_dir / "out/odd.bin", CollisionRule::Refuse), Error());
    EXPECT_EQ(readFile(m_dir / "out/odd.bin"), readFile(source));
    // 100000 bytes in pieces of 7 take at least 14286 reads; the count proves that the limit was
    // in force.
    EXPECT_GT(fileSystem.reads(), 14000);
}

TEST_F(FileCopyTest, ProgressFollowsThePiecesWritten) {
    const std::uint64_t size = 3 * 1024 * 1024 + 17;
    const std::string source = m_dir.writeFile("big.bin", patterned(size));
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "kernel fast path" : "read and write");
        FaultyFileSystem fileSystem(*m_platform);
        fileSystem.faults.allowFastCopy = fast;
        fileSystem.faults.maxReadSize = std::size_t{1} << 20;
        std::vector<std::uint64_t> written;
        const CopyProgress progress = [&](std::uint64_t done, std::uint64_t total) {
            // The total is the whole size from the first report on, not a figure that grows with
            // the copy.
            EXPECT_EQ(total, size);
            written.push_back(done);
            return true;
        };
        const std::string target = m_dir / (fast ? "fast/big.bin" : "slow/big.bin");
        ASSERT_EQ(copyFile(fileSystem, source, target, CollisionRule::Refuse, progress), Error());
        // The kernel's copy of this size is reported once, at its end. Reading at most 1 MiB at a
        // time gives 1048576, 2097152, 3145728 and finally 3145745, which is the total.
        const std::vector<std::uint64_t> pieces =
            fast ? std::vector<std::uint64_t>{size}
                 : std::vector<std::uint64_t>{1 << 20, 2 << 20, 3 << 20, size};
        EXPECT_EQ(written, pieces);
    }
}

// A copy its progress stops ends there with kCopyStopped, on both ways of
// copying, named temporary or not: nothing published, nothing left behind,
// the old target untouched, the stop neither tried again nor taken for the
// taken name that Refuse otherwise reports.
TEST_F(FileCopyTest, AStoppedCopyLeavesTheOldTargetAndNoTemporary) {
    // Large enough for the kernel's way to report more than once as well; the 3 MiB of the test
    // above came as a single piece, which would leave no second report to stop at.
    const std::string source = m_dir.writeFile("big.bin", patterned(9 * 1024 * 1024 + 5));
    const std::string folder = m_dir.makeDir("out") + "/";
    for (const bool named : {false, true}) {
        for (const bool fast : {true, false}) {
            for (const CollisionRule rule : {CollisionRule::Overwrite, CollisionRule::Refuse}) {
                SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") +
                             (fast ? "kernel fast path, " : "read and write, ") +
                             (rule == CollisionRule::Overwrite ? "overwrite" : "refuse"));
                m_dir.writeFile("out/data.bin", "old content");
                // Lies beneath the faulty file system, so the faults act on named and unnamed
                // temporaries alike.
                NamedTemporaries platform(*m_platform, named);
                FaultyFileSystem fileSystem(platform);
                fileSystem.faults.allowFastCopy = fast;
                fileSystem.faults.maxReadSize = std::size_t{1} << 20;
                int pieces = 0;
                std::size_t namesWhileCopying = 0;
                const CopyProgress stopAtSecondPiece = [&](std::uint64_t, std::uint64_t) {
                    namesWhileCopying = namesIn(folder).size();
                    // True for the first piece, false for the second. The counter keeps running,
                    // so a piece copied after the stop would make it 3.
                    return ++pieces < 2;
                };
                EXPECT_EQ(
                    copyFile(fileSystem, source, folder + "data.bin", rule, stopAtSecondPiece),
                    kCopyStopped);
                EXPECT_EQ(pieces, 2) << "no piece after the stop";
                EXPECT_EQ(fileSystem.opens(), 1) << "a stop is not tried again";
                // A named temporary stands beside data.bin while it is written, an unnamed one has
                // no name to list. This shows that the wanted kind was really in use.
                EXPECT_EQ(namesWhileCopying, named ? 2u : 1u);
                EXPECT_EQ(readFile(folder + "data.bin"), "old content");
                EXPECT_EQ(namesIn(folder), std::vector<std::string>{"data.bin"});
            }
        }
    }
}

TEST_F(FileCopyTest, ASourceChangedOnceIsCopiedAgain) {
    const std::string source = m_dir.writeFile("log.txt", patterned(4096));
    FaultyFileSystem fileSystem(*m_platform);
    // Makes the 4096 bytes take five reads, so the change after the second one falls in the middle
    // of the copy.
    fileSystem.faults.maxReadSize = 1000;
    fileSystem.faults.afterRead = [&](int number) {
        // Only once: the numbers run on through the second attempt, which therefore finds a source
        // at rest and succeeds.
        if (number == 2) appendTo(source, "late line\n");
    };
    ASSERT_EQ(copyFile(fileSystem, source, m_dir / "out/log.txt", CollisionRule::Refuse), Error());
    EXPECT_EQ(readFile(m_dir / "out/log.txt"), patterned(4096) + "late line\n");
}

// The kernel's copy stops at the size the source was opened with; a source
// grown since is noticed and copied again, on both ways of copying.
TEST_F(FileCopyTest, ASourceGrownAfterItsOpenIsCopiedWhole) {
    const std::string source = m_dir.writeFile("log.txt", patterned(70000));
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "kernel fast path" : "read and write");
        FaultyFileSystem fileSystem(*m_platform);
        fileSystem.faults.allowFastCopy = fast;
        fileSystem.faults.afterOpen = [&](int number) {
            // Changes the source only after the first open. The retry opens it a second time and
            // meets no further change, hence the two opens expected below.
            if (number == 1) appendTo(source, "late line\n");
        };
        const std::string target = m_dir / (fast ? "fast/log.txt" : "slow/log.txt");
        ASSERT_EQ(copyFile(fileSystem, source, target, CollisionRule::Refuse), Error());
        // Compared with the source as it is now, since each round of the loop makes it one line
        // longer.
        EXPECT_EQ(readFile(target), readFile(source));
        EXPECT_EQ(fileSystem.opens(), 2);
    }
}

TEST_F(FileCopyTest, ASourceThatKeepsChangingIsNotPublished) {
    const std::string source = m_dir.writeFile("busy.txt", patterned(4096));
    const std::string target = m_dir.writeFile("out/busy.txt", "old");
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"grows", [&] { appendTo(source, "more"); }},
        {"same size, new time",
         [&] {
             // Static and counted up, so that each call sets a time not used before; setting the
             // same one again would be no change. The size stays equal, so only the time can give
             // this change away.
             static time_t next = 1600000000;
             setTimes(source, ++next, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyFileSystem fileSystem(*m_platform);
        fileSystem.faults.maxReadSize = 1000;
        fileSystem.faults.afterRead = [&](int number) {
            // Hits reads 1, 4, 7 and so on. An attempt takes at least five reads, and any three in
            // a row include a hit, so no attempt finds the source at rest.
            if (number % 3 == 1) c.change();
        };
        const Error error = copyFile(fileSystem, source, target, CollisionRule::Overwrite);
        EXPECT_EQ(error, kSourceChanged);
        EXPECT_TRUE(error.is(ErrorKind::Changed));
        // This error is the program's own and not one of the system's, so it carries no system
        // code.
        EXPECT_EQ(error.nativeCode(), 0);
        EXPECT_EQ(error.text(),
                  "Die Quelldatei wurde während des Kopierens verändert, nicht kopiert");
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(namesIn(m_dir / "out"), std::vector<std::string>{"busy.txt"});
    }
}

TEST_F(FileCopyTest, SpecialFilesAreNeverOpened) {
    ASSERT_EQ(::mkfifo((m_dir / "pipe").c_str(), 0644), 0);
    const std::string socketPath = m_dir / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the field holds: the struct was zeroed, so the path always ends in a
    // zero.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Binding alone creates the socket's file; no one needs to listen for this test.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    for (const std::string& source : {m_dir / "pipe", socketPath, std::string("/dev/null")}) {
        SCOPED_TRACE(source);
        // A FIFO without a writer would block an open for reading forever.
        EXPECT_EQ(copyFile(*m_platform, source, m_dir / "out/copy", CollisionRule::Overwrite),
                  kNotRegularFile);
    }
    ::close(listener);
    // The kind of the source has to be looked at before the target's folder is made.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out")) << "nothing made for a file not copied";
    EXPECT_EQ(kNotRegularFile.text(),
              "Keine gewöhnliche Datei (FIFO, Socket oder Gerät), nicht kopiert");
}

TEST_F(FileCopyTest, UsualFailuresComeBackAsErrorCodes) {
    const std::string source = m_dir.writeFile("a.txt", "x");
    m_dir.writeFile("file", "x");
    EXPECT_EQ(copyFile(*m_platform, m_dir / "missing", m_dir / "out/a.txt", CollisionRule::Refuse),
              Error::fromNative(ENOENT));
    EXPECT_EQ(copyFile(*m_platform, m_dir.path(), m_dir / "out/a.txt", CollisionRule::Refuse),
              Error::fromNative(EISDIR));
    // Both failures above concern the source, so the target's folder must not have been made for
    // them.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out"));
    // Here a plain file stands where the target's folder should be, and in the case below the
    // target ends in a slash and so names no file at all.
    EXPECT_EQ(copyFile(*m_platform, source, m_dir / "file/a.txt", CollisionRule::Refuse),
              Error::fromNative(ENOTDIR));
    EXPECT_EQ(copyFile(*m_platform, source, m_dir / "out/", CollisionRule::Refuse),
              Error::fromNative(EINVAL));
}

// A run killed in the middle of a large copy leaves nothing behind.
TEST_F(FileCopyTest, KillingTheCopyingProcessLeavesTheOldTargetAndNoTemporary) {
    const std::string source = m_dir.writeFile("big.bin", patterned(std::size_t{8} << 20));
    const std::string target = m_dir.writeFile("out/big.bin", "old content");
    // The child reports through this pipe that it is in the middle of the copy, so the kill does
    // not depend on a guess about timing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FaultyFileSystem fileSystem(*m_platform);
        fileSystem.faults.maxReadSize = std::size_t{64} << 10;
        fileSystem.faults.beforeWrite = [&](int number) {
            // At 64 KiB a read, 8 MiB take at least 128 pieces, so the 40th write lies well before
            // the end. The child then waits there for good until it is killed.
            if (number != 40) return;
            (void)!::write(ready[1], "x", 1);
            for (;;) ::pause();
        };
        ::_exit(copyFile(fileSystem, source, target, CollisionRule::Overwrite).ok() ? 0 : 1);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own writing end, so if the child ends early the read returns 0 and
    // the test fails instead of waiting forever.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child never got halfway";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // After SIGKILL no cleanup code runs. The folder can only be unchanged because the unfinished
    // file had no name in it and went with the process's last descriptor.
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_EQ(namesIn(m_dir / "out"), std::vector<std::string>{"big.bin"});
}

// A small file system of its own, mounted for the test; needs root.
class FullFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_mount = m_dir.makeDir("small");
        // 1 MiB holds the old file and a small one, but not the 3 MiB source, so the copy fails
        // with part of it already written.
        if (::mount("tmpfs", m_mount.c_str(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); run as root to test a full disk";
        }
        // Set only after the mount has succeeded, because TearDown also runs after a skip and must
        // not unmount what was never mounted.
        m_mounted = true;
    }
    void TearDown() override {
        // Detaching works even if something still holds the mount, and it has to happen before
        // m_dir removes the folder beneath it.
        if (m_mounted) ::umount2(m_mount.c_str(), MNT_DETACH);
    }

    TempDir m_dir;
    std::string m_mount;
    bool m_mounted = false;
};

TEST_F(FullFileSystemTest, ACopyIntoAFullFileSystemReportsItAndLeavesNothing) {
    const std::string source = m_dir.writeFile("big.bin", patterned(std::size_t{3} << 20));
    const std::string target = m_mount + "/dir/big.bin";
    std::unique_ptr<FileSystem> fileSystem = makePlatformFileSystem();
    ASSERT_EQ(fileSystem->createDirectories(m_mount + "/dir"), Error());
    { std::ofstream(target) << "old content"; }

    EXPECT_EQ(copyFile(*fileSystem, source, target, CollisionRule::Overwrite),
              Error::fromNative(ENOSPC));
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_EQ(namesIn(m_mount + "/dir"), std::vector<std::string>{"big.bin"});

    // The space of the failed copy is free again: a small file still fits.
    const std::string small = m_dir.writeFile("small.txt", patterned(std::size_t{300} << 10));
    // 300 KiB would also fit beside a small remainder, but not if the failed copy still held the
    // space it had filled.
    EXPECT_EQ(copyFile(*fileSystem, small, m_mount + "/dir/small.txt", CollisionRule::Refuse),
              Error());
}

// Gives the process fresh credentials with the same rights: files opened
// before count as opened by someone else.
bool renewCredentials() {
    // The 0 means the calling process. Version 3 spreads the capabilities over two words, hence
    // the array. The set just read is written back unchanged, because the renewal alone is what
    // counts.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capget, &header, data) == 0 && ::syscall(SYS_capset, &header, data) == 0;
}

// Without the right to pass any folder, a process may link only descriptors
// it opened with its present credentials; the others are published the other
// way, and so is every copy after such a refusal. A missing folder still
// comes back as such.
TEST_F(FileCopyTest, PublishesWithoutTheRightToPassAnyFolder) {
    const std::string source = m_dir.writeFile("a.txt", "new");
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
    setTimes(source, 1500000000, 5);
    const std::string out = m_dir.makeDir("out");
    // The work returns the number of the step that failed and 0 when all went well, so the check
    // below tells where it stopped.
    const int result = test::runWithoutCapabilities({CAP_DAC_READ_SEARCH}, [&] {
        WriteAbilityRegistry abilities;
        std::unique_ptr<NewFile> file;
        if (createLinuxNewFile(openFolder(out), out + "/", abilities, nullptr, file).failed() ||
            file->write("new", 3).failed())
            return 1;
        // Placed between the writing and the publishing on purpose: the file's descriptor now
        // belongs to the earlier credentials, and publishing it has to take the other way.
        if (!renewCredentials()) return 2;
        if (file->publish("linked.txt", false).failed()) return 3;
        // The copies cover a free name, a folder yet to be made and an existing target to
        // overwrite, since each must also work on the other way of publishing.
        std::unique_ptr<FileSystem> fileSystem = makePlatformFileSystem();
        if (copyFile(*fileSystem, source, out + "/a.txt", CollisionRule::Refuse).failed()) return 4;
        if (copyFile(*fileSystem, source, out + "/b/b.txt", CollisionRule::Refuse).failed())
            return 5;
        std::ofstream(out + "/c.txt") << "old";
        if (copyFile(*fileSystem, source, out + "/c.txt", CollisionRule::Overwrite).failed())
            return 6;
        ::mkdir((out + "/gone").c_str(), 0755);
        if (createLinuxNewFile(openFolder(out + "/gone"), out + "/gone/", abilities, nullptr, file)
                .failed())
            return 7;
        ::rmdir((out + "/gone").c_str());
        // The folder was removed after the file was made. The fallback must pass on that it is
        // missing and not hide this behind an error of its own.
        return file->publish("d.txt", false) == Error::fromNative(ENOENT) ? 0 : 8;
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(readFile(out + "/linked.txt"), "new");
    for (const std::string name : {"a.txt", "b/b.txt", "c.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readFile(out + "/" + name), "new");
        const struct stat st = statOf(out + "/" + name);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        // The 5 nanoseconds set on the source show that the time arrives in full, on this way too.
        EXPECT_EQ(st.st_mtim.tv_nsec, 5);
    }
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.txt", "b", "c.txt", "linked.txt"}));
}

// A run notes the folders where it keeps named temporary files; killed, it
// leaves them, and the next run of the job removes them from the folders
// noted (never one of a process that still runs), keeps noting a folder it
// cannot reach, and leaves no record once nothing is left to look at.
TEST(TemporariesRecordTest, TheNextRunRemovesWhatAKilledOneLeft) {
    TempDir dir;
    const std::string record = dir / "job.temporaries";
    const std::string folder = dir.makeDir("Ziel") + "/";
    const std::string away = dir / "weg/";
    const std::string dead = folder + ".halvaro-4194303-7.tmp";  // above any pid
    // The parent process surely runs as long as this test does, so a file bearing its number has
    // to be left alone. The name carries the number of the process that wrote it.
    const std::string alive = folder + ".halvaro-" + std::to_string(::getppid()) + "-7.tmp";
    {
        TemporariesRecord killed(record);
        killed.note(folder);
        killed.note(away);
        // Noted a second time on purpose: the record checked below holds the folder only once.
        killed.note(folder);
        std::ofstream(dead) << "halb";
        std::ofstream(alive) << "wird geschrieben";
        // Killed here: the record stays as it is.
        EXPECT_EQ(readFile(record), folder + '\0' + away + '\0');
        // A killed process never runs its destructors, but this object does at the end of the
        // block. The second link keeps the record beyond that, and the rename below puts it back
        // as a kill would have left it.
        ASSERT_EQ(::link(record.c_str(), (dir / "kept").c_str()), 0);
    }
    ASSERT_EQ(::rename((dir / "kept").c_str(), record.c_str()), 0);
    {
        // Constructing the record is enough: that is when the leftovers of the run before are
        // removed.
        const TemporariesRecord next(record);
        EXPECT_FALSE(std::filesystem::exists(dead));
        EXPECT_TRUE(std::filesystem::exists(alive));
    }
    EXPECT_EQ(readFile(record), away + '\0') << "a folder out of reach stays noted";
    // Now the folder can be reached and holds nothing to remove, so its note goes, and with the
    // last note the record itself.
    std::filesystem::create_directories(away);
    { const TemporariesRecord reached(record); }
    EXPECT_FALSE(std::filesystem::exists(record));
}

// Where a file system has no unnamed files, a hidden named one stands in.
TEST(NamedNewFileTest, IsRemovedUnlessPublishedAndPublishesWithoutReplacing) {
    TempDir dir;
    const std::string folder = dir.makeDir("out") + "/";
    dir.writeFile("out/taken.txt", "old");
    WriteAbilityRegistry abilities;
    {
        std::unique_ptr<NewFile> file;
        ASSERT_EQ(createLinuxNewFile(openFolder(folder), folder, abilities, nullptr, file, false),
                  Error());
        ASSERT_EQ(file->write("abc", 3), Error());
        EXPECT_EQ(namesIn(folder).size(), 2u) << "the named stand-in is visible while written";
    }
    // Leaving the block destroyed the file unpublished, and its hidden name had to go with it.
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"taken.txt"}) << "discarded";

    for (const bool unnamed : {false, true}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        std::unique_ptr<NewFile> file;
        ASSERT_EQ(createLinuxNewFile(openFolder(folder), folder, abilities, nullptr, file, unnamed),
                  Error());
        ASSERT_EQ(file->write("new", 3), Error());
        // A refused publish must leave the new file usable: the same object is published again
        // below, this time with leave to replace.
        EXPECT_EQ(file->publish("taken.txt", false), Error::fromNative(EEXIST));
        EXPECT_EQ(readFile(folder + "taken.txt"), "old");
        ASSERT_EQ(file->publish("taken.txt", true), Error());
        EXPECT_EQ(readFile(folder + "taken.txt"), "new");
        // Once published, the file is no longer the object's to remove; destroying it may take
        // away only a temporary name.
        file.reset();
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"taken.txt"});
        // Puts the old content back so that the second round starts like the first.
        std::ofstream(folder + "taken.txt") << "old";
    }
}

}  // namespace
}  // namespace halvaro::fs
