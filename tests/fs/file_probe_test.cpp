/*
 * Runs the platform's file system against real files in a temporary folder and checks two of its
 * queries: whether a file is in use, together with the error that says why, and the date a file
 * was last changed. A second process has to hold the file for some of the in-use tests, so a
 * helper forks one and reports through a pipe when the hold is in place; probing before that would
 * race with the child. The date tests stamp a file with a chosen local time and read it back as a
 * day number, where 0.0 stands for no date.
 */
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fs/file_system.h"
#include "support/error_printer.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::fs {
namespace {

using test::TempDir;

// A child process that holds `path` open (for reading, or with a shared
// flock) until it is killed.
class HoldingProcess {
public:
    // The child sends its byte after the open and, if asked for, the lock have succeeded, so a
    // byte read by the parent proves that the file is held. A child that fails exits without
    // writing, and the parent then reads end of file.
    HoldingProcess(const std::string& path, bool lock) {
        int ready[2];
        // Without a pipe no child is started: m_pid stays -1, so stop() has nothing to do, and
        // ready() stays false.
        if (::pipe(ready) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            // _exit leaves without running the exit handlers or flushing the output buffers that
            // were copied from the test process by the fork.
            if (fd < 0 || (lock && ::flock(fd, LOCK_SH) != 0)) ::_exit(1);
            (void)!::write(ready[1], "x", 1);
            // pause returns after a handled signal, hence the loop. The child must not leave this
            // constructor, or it would go on running the test a second time.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        // The parent's copy of the write end is closed before the read. Were it still open, a
        // child that failed would leave the read waiting instead of ending it with 0 bytes.
        char byte = 0;
        m_ready = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~HoldingProcess() { stop(); }

    bool ready() const { return m_ready; }
    // Waiting for the child matters as much as killing it: once waitpid returns, its descriptor is
    // closed and its lock gone, so a probe right afterwards sees a free file. The -1 set at the
    // end makes a second call, such as the one from the destructor, harmless. The guard also keeps
    // kill from getting 0 or -1, which address whole groups of processes.
    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

TEST(IsFileInUseTest, FreeFileIsNotInUseMissingFileIs) {
    TempDir dir;
    const std::string path = dir.writeFile("free.txt", "x");
    auto fileSystem = makePlatformFileSystem();

    const InUseResult free = fileSystem->isFileInUse(path);
    EXPECT_FALSE(free.inUse);
    EXPECT_EQ(free.error, Error());

    // A file that cannot be found is reported as in use, so a caller has to read the error to tell
    // it from a file that is held.
    const InUseResult missing = fileSystem->isFileInUse(dir / "missing.txt");
    EXPECT_TRUE(missing.inUse);
    EXPECT_EQ(missing.error, Error::fromNative(ENOENT));
}

// Root opens a read-only file for writing anyway, so the probe runs with
// root's override dropped, as an ordinary user would run it.
TEST(IsFileInUseTest, ReadOnlyFileIsInUse) {
    TempDir dir;
    const std::string path = dir.writeFile("readonly.txt", "x");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The lambda packs the result into one number: 0 for a free file, otherwise the system code of
    // the error.
    const int error = test::runWithoutAccessOverride([&] {
        const InUseResult result = makePlatformFileSystem()->isFileInUse(path);
        return result.inUse ? result.error.nativeCode() : 0;
    });
    EXPECT_EQ(error, EACCES);
    // Root could write it all the same: its mode alone makes it read-only.
    const InUseResult asRoot = makePlatformFileSystem()->isFileInUse(path);
    EXPECT_TRUE(asRoot.inUse);
    EXPECT_EQ(asRoot.error, Error::fromNative(EACCES));
    // Read-only for others only is not read-only.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(makePlatformFileSystem()->isFileInUse(path).inUse);
}

TEST(IsFileInUseTest, FileHeldOpenByAnotherProcessIsInUseUntilItsClosed) {
    TempDir dir;
    const std::string path = dir.writeFile("held.txt", "x");
    auto fileSystem = makePlatformFileSystem();
    // Both rounds use the same file, so the second also relies on the first holder having let go
    // of it.
    for (const bool lock : {false, true}) {
        SCOPED_TRACE(lock ? "held with a lock" : "held open for reading");
        HoldingProcess holder(path, lock);
        ASSERT_TRUE(holder.ready());
        const InUseResult held = fileSystem->isFileInUse(path);
        EXPECT_TRUE(held.inUse);
        EXPECT_TRUE(held.error.failed());
        holder.stop();
        EXPECT_FALSE(fileSystem->isFileInUse(path).inUse);
    }
}

// Where no lease may be taken (another user's file, no CAP_LEASE), a
// holder's lock still shows; a mere open does not, which is the known limit.
TEST(IsFileInUseTest, WithoutALeaseALockHeldByAnotherProcessShows) {
    TempDir dir;
    const std::string path = dir.writeFile("theirs.txt", "x");
    // With write permission for everyone, the mode cannot be the reason why the probe reports the
    // file as in use.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    if (::chown(path.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "needs root to give the file away";
    const auto probe = [&] {
        return test::runWithoutCapabilities({CAP_LEASE}, [&] {
            const InUseResult result = makePlatformFileSystem()->isFileInUse(path);
            return result.inUse ? result.error.nativeCode() : 0;
        });
    };
    // The probe without a holder comes first: its 0 shows that the changed owner and the dropped
    // capability alone do not make the file count as in use.
    EXPECT_EQ(probe(), 0);
    HoldingProcess holder(path, true);
    ASSERT_TRUE(holder.ready());
    EXPECT_EQ(probe(), EWOULDBLOCK);
}

TEST(IsFileInUseTest, AFolderIsInUseSpecialFilesAreLeftToTheCopy) {
    TempDir dir;
    auto fileSystem = makePlatformFileSystem();
    const InUseResult folder = fileSystem->isFileInUse(dir.path());
    EXPECT_TRUE(folder.inUse);
    EXPECT_EQ(folder.error, Error::fromNative(EISDIR));

    // Nobody has the other end of this FIFO open. A plain blocking open for reading or for writing
    // alone would wait for one, and the test would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    for (const std::string& path : {dir / "pipe", std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        const InUseResult special = fileSystem->isFileInUse(path);
        EXPECT_FALSE(special.inUse);
        EXPECT_EQ(special.error, Error());
    }
}

// The seconds since 1970 of a local wall-clock time.
time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm local {};
    // struct tm counts years from 1900 and months from 0, so June 2020 becomes 120 and 5.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime find out whether daylight saving time applies on that day. The 0 from the
    // initialisation would move summer times by an hour in zones that have it.
    local.tm_isdst = -1;
    return ::mktime(&local);
}

class ModifyDateTest : public ::testing::Test {
protected:
    // The file is written before it is stamped, since writing sets the modification time to now.
    // Each call reuses the same file, so a test may compare several dates one after the other.
    TDateTime dateAt(time_t seconds, long nanoseconds = 0) {
        const std::string path = m_dir / "file.txt";
        m_dir.writeFile("file.txt", "x");
        // utimensat takes the access time first and the modification time second; both get the
        // same value.
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return m_fileSystem->getFileModifyDate(path);
    }

    TempDir m_dir;
    std::unique_ptr<FileSystem> m_fileSystem = makePlatformFileSystem();
};

TEST_F(ModifyDateTest, LocalDateAndTimeInTwoSecondSteps) {
    // 15 June 2020 is day 43997 after 30 December 1899.
    const double tenOClock = 43997.0 + 10.0 / 24.0;
    EXPECT_DOUBLE_EQ(dateAt(localTime(2020, 6, 15, 10, 0, 0)), tenOClock);
    // 10:00:01.999999999 still gives 10:00:00: the time is cut down to the even second, not
    // rounded to the nearest one.
    EXPECT_DOUBLE_EQ(dateAt(localTime(2020, 6, 15, 10, 0, 1), 999999999), tenOClock);
    EXPECT_DOUBLE_EQ(dateAt(localTime(2020, 6, 15, 10, 0, 2)), tenOClock + 2.0 / 86400.0);
    // 23:59:59 is second 86399 of the day and is cut to 86398, so it stays on day 43997.
    EXPECT_DOUBLE_EQ(dateAt(localTime(2020, 6, 15, 23, 59, 59)), 43997.0 + 86398.0 / 86400.0);
}

TEST_F(ModifyDateTest, EqualInsideOneStepDifferentAcrossIt) {
    EXPECT_EQ(dateAt(localTime(2017, 7, 20, 10, 0, 0)), dateAt(localTime(2017, 7, 20, 10, 0, 1)));
    EXPECT_NE(dateAt(localTime(2017, 7, 20, 10, 0, 1)), dateAt(localTime(2017, 7, 20, 10, 0, 2)));
}

TEST_F(ModifyDateTest, NoDateOutside1980To2107OrForAMissingFile) {
    // 1 January 1980 is day 29221 on the same count from 30 December 1899, and the first day that
    // has a date.
    EXPECT_DOUBLE_EQ(dateAt(localTime(1980, 1, 1, 0, 0, 0)), 29221.0);
    EXPECT_NE(dateAt(localTime(2107, 12, 31, 23, 59, 59)), 0.0);
    EXPECT_EQ(dateAt(localTime(1979, 12, 31, 23, 59, 59)), 0.0);
    EXPECT_EQ(dateAt(localTime(2108, 1, 1, 0, 0, 0)), 0.0);
    // Second 0 falls on 31 December 1969 or 1 January 1970 depending on the time zone, before 1980
    // in either case.
    EXPECT_EQ(dateAt(0), 0.0);
    EXPECT_EQ(m_fileSystem->getFileModifyDate(m_dir / "missing.txt"), 0.0);
}

}  // namespace
}  // namespace halvaro::fs
