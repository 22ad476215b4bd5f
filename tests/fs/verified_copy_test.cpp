/*
 * Copies files with verification switched on and checks what is published, what is reported and
 * what is left in the target folder. The fixture sends each copy through a file system chosen by
 * the test: the platform's own, or wrappers around it that switch to named temporaries or alter
 * the bytes read back. A VerifiedCopy reaches the test's list through the request's callback, so
 * the list's length shows whether a copy was reported as good. Files in "out" stay from one copy
 * to the next within a test, and some expected names depend on that.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fs/content_hash.h"
#include "fs/file_copy.h"
#include "fs/linux_target_root.h"
#include "support/error_printer.h"
#include "support/faulty_file_system.h"
#include "support/named_temporaries.h"
#include "support/patterned.h"
#include "support/temp_dir.h"

namespace halvaro::fs {
namespace {

using test::FaultyFileSystem;
using test::NamedTemporaries;
using test::namesIn;
using test::patterned;
using test::readFile;
using test::TempDir;

// Hashes the content in a single add, so the expected value does not depend on the pieces in which
// a copy feeds its own hasher.
ContentHash hashOf(const std::string& content) {
    ContentHasher hasher;
    hasher.add(content.data(), content.size());
    return hasher.result();
}

class VerifiedCopyTest : public ::testing::Test {
protected:
    // Copies `source` to `to` below the folder "out", verified, through `fileSystem`.
    Error copy(FileSystem& fileSystem, const std::string& source, const std::string& to,
               CollisionRule rule, std::vector<VerifiedCopy>& verified,
               CopyProgress progress = {}) {
        std::unique_ptr<TargetRoot> root;
        // Runs for every copy, so "out" may already exist and hold files from earlier copies or
        // from the test's setup.
        if (const Error error = fileSystem.openTargetRoot(m_dir.makeDir("out"), root);
            error.failed()) {
            return error;
        }
        const CopyRequest request{
            source,     nullptr,
            to,         rule,
            UINT64_MAX, std::move(progress),
            true,       [&](const VerifiedCopy& copy) {
                                      verified.push_back(copy); }};
        return copyFile(fileSystem, *root, request);
    }

    TempDir m_dir;
    std::unique_ptr<FileSystem> m_platform = makePlatformFileSystem();
};

// A copy read back equal is published under the name its rule gives, and
// told with the checksum of its bytes, read past the cache on a disk.
TEST_F(VerifiedCopyTest, PublishesAndTellsTheChecksum) {
    const std::string content = patterned(3 * 1024 * 1024 + 17);
    const std::string source = m_dir.writeFile("src/Brief.doc", content);
    m_dir.writeFile("out/a/Brief.doc", "alt");
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed file");
        NamedTemporaries platform(*m_platform, named);
        FaultyFileSystem fileSystem(platform);
        fileSystem.faults.allowFastCopy = true;  // declined: the bytes must pass the checksum
        std::vector<VerifiedCopy> verified;
        ASSERT_EQ(copy(fileSystem, source, "a/Brief.doc", CollisionRule::RenameBeside, verified),
                  Error());
        // Both rounds share one folder. The first finds Brief.doc taken and publishes "Brief -
        // Kopie.doc"; that copy stays, so the second has to go on to "(2)". Swapping the rounds
        // would break these names.
        const std::string published = named ? "a/Brief - Kopie (2).doc" : "a/Brief - Kopie.doc";
        EXPECT_EQ(readFile(m_dir / ("out/" + published)), content);
        ASSERT_EQ(verified.size(), 1u);
        EXPECT_EQ(verified[0].to, published);
        EXPECT_EQ(verified[0].hash, hashOf(content));
        EXPECT_TRUE(verified[0].pastCache);
        EXPECT_GT(fileSystem.reads(), 0);
    }
    // An empty file has no bytes to compare, but it is still reported once, with the checksum of
    // empty content.
    std::vector<VerifiedCopy> verified;
    ASSERT_EQ(
        copy(*m_platform, m_dir.writeFile("leer", ""), "leer", CollisionRule::Refuse, verified),
        Error());
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0].hash, hashOf(""));
}

// What the drive gives back differs from what was written: the copy is not
// published, an older version under its name stays, nothing is left beside it.
TEST_F(VerifiedCopyTest, ACopyTheDriveChangedIsNotPublished) {
    // Two full pieces of 1 MiB and a last one of 5 bytes, so the cases reach the first, a middle
    // and a short final piece.
    const std::size_t size = (std::size_t{2} << 20) + 5;
    const std::string source = m_dir.writeFile("src/Brief.doc", patterned(size));
    const struct {
        const char* name;
        std::uint64_t at;  // the byte changed or where the copy ends
        bool shorten;
    } cases[] = {
        {"first byte flipped", 0, false},
        {"a byte in the second piece flipped", (1 << 20) + 4097, false},
        {"last byte flipped", size - 1, false},
        {"tail lost", size - 3, true},
    };
    for (const auto& c : cases) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (named ? ", named temporary" : ""));
            m_dir.writeFile("out/Brief.doc", "alte Fassung");
            NamedTemporaries platform(*m_platform, named);
            FaultyFileSystem fileSystem(platform);
            fileSystem.faults.afterReadBack = [&](const std::string&, std::uint64_t offset,
                                                  char* data, std::size_t& got) {
                // The hook sees each piece read back and acts only on the one holding c.at. For
                // the lost tail, the piece at offset 2 MiB has 5 bytes and c.at is 2 MiB + 2, so
                // got drops from 5 to 2. A further read from there would get 0, like the end of a
                // file.
                if (c.at < offset || c.at >= offset + got) return;
                if (c.shorten) {
                    got = static_cast<std::size_t>(c.at - offset);
                } else {
                    // Flipping one bit always changes the byte, whatever the pattern holds there.
                    data[c.at - offset] ^= 0x20;
                }
            };
            std::vector<VerifiedCopy> verified;
            EXPECT_EQ(copy(fileSystem, source, "Brief.doc", CollisionRule::Overwrite, verified),
                      kCopyDiffers);
            EXPECT_EQ(readFile(m_dir / "out/Brief.doc"), "alte Fassung");
            // With named temporaries this also shows that the rejected temporary was removed.
            EXPECT_EQ(namesIn(m_dir / "out"), std::vector<std::string>{"Brief.doc"});
            EXPECT_TRUE(verified.empty());
        }
    }
}

// The progress runs once over the writing and the reading back, up to the
// size at the very end; a stop while reading back publishes nothing.
TEST_F(VerifiedCopyTest, ProgressCoversTheReadingBackAndMayStopIt) {
    const std::uint64_t size = std::uint64_t{3} << 20;
    const std::string source = m_dir.writeFile("big.bin", patterned(size));
    FaultyFileSystem fileSystem(*m_platform);
    std::vector<std::uint64_t> told;
    std::vector<VerifiedCopy> verified;
    const auto record = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, size);
        told.push_back(done);
        return true;
    };
    ASSERT_EQ(copy(fileSystem, source, "big.bin", CollisionRule::Refuse, verified, record),
              Error());
    // Each byte counts half when written and half when read back. The 3 MiB pass in pieces of 1
    // MiB, so every step is 512 KiB: three for writing, up to size / 2, then three for reading
    // back.
    EXPECT_EQ(told, (std::vector<std::uint64_t>{size / 6, size / 3, size / 2, size * 2 / 3,
                                                size * 5 / 6, size}));

    told.clear();
    // The limit is 2.25 MiB. Writing ends at 1.5 MiB and the first piece read back gives 2 MiB,
    // which goes on; the second gives 2.5 MiB and returns false, so the stop falls in the reading
    // back.
    const auto stopWhenHalfReadBack = [&](std::uint64_t done, std::uint64_t) {
        return done < size * 3 / 4;
    };
    EXPECT_EQ(copy(fileSystem, source, "stopped.bin", CollisionRule::Refuse, verified,
                   stopWhenHalfReadBack),
              kCopyStopped);
    EXPECT_EQ(namesIn(m_dir / "out"), std::vector<std::string>{"big.bin"});
    // The one entry is from the first copy; the stopped one was never reported.
    EXPECT_EQ(verified.size(), 1u);
}

}  // namespace
}  // namespace halvaro::fs
