#include "fs/hand_off_file_system.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "fs/file_copy.h"
#include "support/error_printer.h"
#include "support/forwarding_file_system.h"
#include "support/temp_dir.h"

namespace halvaro::fs {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// A call that hangs until the owner has waited through `rounds` rounds: it
// can only end when the owner goes on while it runs.
TEST(CallHelper, TheOwnerGoesOnWhileACallHangs) {
    std::atomic<int> rounds = 0;
    CallHelper helper([&rounds] { ++rounds; }, 1ms);
    const std::thread::id owner = std::this_thread::get_id();
    std::thread::id ranOn;
    const int result = helper.run([&] {
        ranOn = std::this_thread::get_id();
        while (rounds < 5) std::this_thread::sleep_for(1ms);
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_NE(ranOn, owner);
    EXPECT_GE(rounds.load(), 5);
}

// Off, the owner's calls run on the owner: a local drive costs no hand-off.
TEST(CallHelper, OffItRunsTheOwnersCallsAtOnce) {
    CallHelper helper([] {}, 1ms);
    helper.setHandingOff(false);
    EXPECT_EQ(helper.run([] { return std::this_thread::get_id(); }), std::this_thread::get_id());
    bool posted = false;
    helper.post([&posted] { posted = true; });
    EXPECT_TRUE(posted);
    helper.setHandingOff(true);
    EXPECT_NE(helper.run([] { return std::this_thread::get_id(); }), std::this_thread::get_id());
}

TEST(HandOff, TheDrivesThatMayStopAnswering) {
    for (const char* type : {"fuse.sshfs", "fuseblk", "fuse", "nfs", "nfs4", "cifs", "smb3", "9p",
                             "ceph", "afs", "davfs", ""}) {
        EXPECT_TRUE(mayStopAnswering(type)) << type;
    }
    for (const char* type : {"ext4", "vfat", "exfat", "btrfs", "xfs", "tmpfs", "ntfs3"}) {
        EXPECT_FALSE(mayStopAnswering(type)) << type;
    }
}

TEST(CallHelper, OtherThreadsCallStraightThroughAndFailuresComeBack) {
    int rounds = 0;
    CallHelper helper([&rounds] { ++rounds; }, 1ms);
    std::thread::id caller;
    std::thread::id ranOn;
    std::thread worker([&] {
        caller = std::this_thread::get_id();
        helper.run([&] { ranOn = std::this_thread::get_id(); });
    });
    worker.join();
    EXPECT_EQ(ranOn, caller);
    EXPECT_THROW(helper.run([]() -> int { throw std::runtime_error("kaputt"); }),
                 std::runtime_error);
    // The helper still serves after a failure.
    EXPECT_EQ(helper.run([] { return std::string("weiter"); }), "weiter");
}

// The helper's call back runs on the owner; a call the owner makes inside it
// runs on the helper, which waits for the owner meanwhile, and nothing hangs.
TEST(CallHelper, ACallBackRunsOnTheOwnerAndMayCallAgain) {
    CallHelper helper({}, 1ms);
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<std::thread::id> backOn;
    std::thread::id nestedOn;
    helper.run([&] {
        for (int i = 0; i < 3; ++i) {
            const bool ok = helper.onOwnerThread([&] {
                backOn.push_back(std::this_thread::get_id());
                helper.run([&] { nestedOn = std::this_thread::get_id(); });
                return true;
            });
            EXPECT_TRUE(ok);
        }
    });
    ASSERT_EQ(backOn.size(), 3U);
    for (const std::thread::id id : backOn) EXPECT_EQ(id, owner);
    EXPECT_NE(nestedOn, owner);
}

// A call made while the owner waits (a click in the window's events) waits
// for the one running: the calls of the owner never run side by side.
TEST(CallHelper, ACallWhileWaitingRunsAfterTheOneWaitedFor) {
    std::vector<std::string> order;
    std::atomic<bool> nestedMade = false;
    CallHelper* self = nullptr;
    CallHelper helper(
        [&] {
            if (nestedMade.exchange(true)) return;
            self->run([&] { order.emplace_back("nested"); });
            order.emplace_back("nested returned");
        },
        1ms);
    self = &helper;
    helper.run([&] {
        while (!nestedMade) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        order.emplace_back("outer");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "nested", "nested returned"}));
}

// Notes the thread of each call that reaches the file system itself.
class ThreadNotingFileSystem final : public test::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::vector<std::thread::id> threads;

    Error openSource(const std::string& path, const FileId* expected,
                     std::unique_ptr<SourceFile>& out, FileStamp& stamp) override {
        threads.push_back(std::this_thread::get_id());
        return ForwardingFileSystem::openSource(path, expected, out, stamp);
    }
    Error openTargetRoot(const std::string& folder, std::unique_ptr<TargetRoot>& out) override {
        threads.push_back(std::this_thread::get_id());
        return ForwardingFileSystem::openTargetRoot(folder, out);
    }
    bool isDirectory(const std::string& path) override {
        threads.push_back(std::this_thread::get_id());
        return ForwardingFileSystem::isDirectory(path);
    }
};

// Off, the back end's own objects come through, with all they offer: a
// root's new files are still made on the copy workers.
TEST(HandOffFileSystem, OffItGivesTheBackEndsOwnObjects) {
    const TempDir dir;
    dir.makeDir("ziel");
    const std::unique_ptr<FileSystem> platform = makePlatformFileSystem();
    CallHelper helper({}, 1ms);
    HandOffFileSystem fileSystem(*platform, helper);
    std::unique_ptr<TargetRoot> direct;
    ASSERT_EQ(platform->openTargetRoot(dir / "ziel", direct), Error());
    const TargetRoot& own = *direct;

    helper.setHandingOff(false);
    std::unique_ptr<TargetRoot> root;
    ASSERT_EQ(fileSystem.openTargetRoot(dir / "ziel", root), Error());
    const TargetRoot& plain = *root;
    EXPECT_EQ(typeid(plain), typeid(own));
    EXPECT_EQ(static_cast<bool>(root->newFileMaker("")),
              static_cast<bool>(direct->newFileMaker("")));

    helper.setHandingOff(true);
    ASSERT_EQ(fileSystem.openTargetRoot(dir / "ziel", root), Error());
    const TargetRoot& wrapped = *root;
    EXPECT_NE(typeid(wrapped), typeid(own));
}

// A whole copy through the wrapper lands as through the file system itself,
// its errors are the file system's, and its pieces are told on the owner.
TEST(HandOffFileSystem, CopiesThroughTheHelperAndTellsPiecesOnTheOwner) {
    const TempDir dir;
    const std::string content(3 * 1024 * 1024 + 17, 'q');
    const std::string source = dir.writeFile("quelle/gross.bin", content);
    dir.makeDir("ziel");
    const std::unique_ptr<FileSystem> platform = makePlatformFileSystem();
    ThreadNotingFileSystem noting(*platform);
    CallHelper helper({}, 1ms);
    HandOffFileSystem fileSystem(noting, helper);
    const std::thread::id owner = std::this_thread::get_id();

    const std::unique_ptr<RunScope> scope = fileSystem.beginRun("");
    std::unique_ptr<TargetRoot> root;
    ASSERT_EQ(fileSystem.openTargetRoot(dir / "ziel", root), Error());
    EXPECT_EQ(root->entry("a/gross.bin").type, TargetEntry::Type::Missing);
    std::vector<std::thread::id> piecesOn;
    CopyRequest request;
    request.from = source;
    request.to = "a/gross.bin";
    request.progress = [&piecesOn](std::uint64_t, std::uint64_t) {
        piecesOn.push_back(std::this_thread::get_id());
        return true;
    };
    ASSERT_EQ(copyFile(fileSystem, *root, request), Error());
    EXPECT_EQ(test::readFile(dir / "ziel/a/gross.bin"), content);
    EXPECT_EQ(root->entry("a/gross.bin").type, TargetEntry::Type::File);
    ASSERT_FALSE(piecesOn.empty());
    for (const std::thread::id id : piecesOn) EXPECT_EQ(id, owner);
    // A taken name is the file system's own answer.
    EXPECT_TRUE(copyFile(fileSystem, *root, request).is(ErrorKind::Exists));
    EXPECT_FALSE(fileSystem.isDirectory(dir / "fehlt"));
    ASSERT_FALSE(noting.threads.empty());
    for (const std::thread::id id : noting.threads) EXPECT_NE(id, owner);

    // Opened files keep the file system's own kind where it matters: the
    // kernel's copy between two of them is offered, not declined.
    std::unique_ptr<SourceFile> opened;
    FileStamp stamp;
    ASSERT_EQ(fileSystem.openSource(source, nullptr, opened, stamp), Error());
    std::unique_ptr<NewFile> made;
    ASSERT_EQ(root->createNewFile("b", made), Error());
    const Error fast = made->copyFastFrom(*opened, [](std::uint64_t) { return true; });
    EXPECT_FALSE(fast.is(ErrorKind::NotSupported)) << fast.text();
    ASSERT_EQ(made->publish("schnell.bin", false), Error());
    EXPECT_EQ(test::readFile(dir / "ziel/b/schnell.bin"), content);
}

// The copy workers' files are written where they are: on their own thread.
TEST(HandOffFileSystem, AWorkersWritesPassStraightThrough) {
    const TempDir dir;
    dir.makeDir("ziel");
    const std::unique_ptr<FileSystem> platform = makePlatformFileSystem();
    CallHelper helper({}, 1ms);
    HandOffFileSystem fileSystem(*platform, helper);
    std::unique_ptr<TargetRoot> root;
    ASSERT_EQ(fileSystem.openTargetRoot(dir / "ziel", root), Error());
    std::unique_ptr<NewFile> made;
    ASSERT_EQ(root->createNewFile("", made), Error());
    // The owner waits in a call of its own meanwhile: were the worker's
    // write handed to the helper, it would wait behind it for ever.
    helper.run([&] {
        std::thread worker([&] { EXPECT_EQ(made->write("abc", 3), Error()); });
        worker.join();
    });
    ASSERT_EQ(made->publish("w.txt", false), Error());
    EXPECT_EQ(test::readFile(dir / "ziel/w.txt"), "abc");
}

}  // namespace
}  // namespace halvaro::fs
