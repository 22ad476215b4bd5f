/*
 * Sends ten small file copies through a CopyQueue whose thread starter gives out 0, 1 or 3 threads
 * and then throws. Each copy is opened here, then either written on the spot or handed to the
 * queue, and finished here in the order it comes out. Entries are taken out while copies are still
 * being added, and the ones left over after the last copy.
 */
#include "run/copy_queue.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"

namespace halvaro::run {
namespace {

using test::TempDir;

// Starts the first `room` threads and then fails as a process limit makes it fail.
CopyQueue::ThreadStarter startingOnly(unsigned room) {
    // The count lives in the closure, so the lambda must be mutable; with room 1 the first call
    // returns a thread and the second throws.
    return [room, started = 0U](std::function<void()> body) mutable {
        if (started == room) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        ++started;
        return std::thread(std::move(body));
    };
}

// A system without threads to spare gives fewer workers, down to none, and
// what goes through the queue still comes out whole, in order.
TEST(CopyQueueTest, WorksWithTheWorkersTheSystemGives) {
    for (const unsigned room : {0U, 1U, 3U}) {
        SCOPED_TRACE(room);
        TempDir dir;
        const std::string target = dir.makeDir("ziel");
        std::unique_ptr<fs::FileSystem> fileSystem = fs::makePlatformFileSystem();
        std::unique_ptr<fs::TargetRoot> root;
        ASSERT_EQ(fileSystem->openTargetRoot(target, root), fs::Error());

        CopyQueue queue(3, 4, startingOnly(room));
        EXPECT_EQ(queue.handsOut(), room > 0);
        std::vector<int> order;
        for (int i = 0; i < 10; ++i) {
            const std::string name = "datei" + std::to_string(i) + ".txt";
            const std::string source = dir.writeFile(name, "Inhalt " + std::to_string(i));
            auto copy = std::make_unique<fs::StagedCopy>(
                *fileSystem, *root,
                fs::CopyRequest{source, nullptr, name, fs::CollisionRule::Refuse, UINT64_MAX, {}});
            copy->open();
            // With room 0 there is no worker, so the test writes the copy itself and the queue
            // stays empty.
            if (!queue.handsOut()) {
                copy->write();
                ASSERT_EQ(copy->finish(), fs::Error());
                order.push_back(i);
                continue;
            }
            queue.addCopy(i, source, name, std::move(copy));
            if (queue.full()) queue.awaitRoom();
            while (std::optional<CopyQueue::Entry> entry = queue.take(false)) {
                ASSERT_EQ(entry->copy->finish(), fs::Error());
                // The index given to addCopy comes back with the entry, so a swapped pair shows up
                // in the comparison with 0 to 9.
                order.push_back(entry->index);
            }
        }
        while (std::optional<CopyQueue::Entry> entry = queue.take(true)) {
            ASSERT_EQ(entry->copy->finish(), fs::Error());
            order.push_back(entry->index);
        }
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(test::readFile(dir / "ziel/datei7.txt"), "Inhalt 7");
    }
}

}  // namespace
}  // namespace halvaro::run
