// The bytes still to come after each file, read from the files themselves.
#include "run/file_sizes.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

#include "fs/collation.h"
#include "support/temp_dir.h"

namespace halvaro::run {
namespace {

// Builds a list of six files on disk whose sizes are powers of ten, so each digit of an expected
// sum shows which file was counted.
class FileSizesTest : public ::testing::Test {
protected:
    // Files f0 .. f5 of 1, 10, 100, ... bytes; f3 is gone when read.
    FileSizesTest() {
        for (int n = 0; n < 6; ++n) {
            m_files.add(m_dir.writeFile("f" + std::to_string(n), std::string(m_sizes[n], 'x')));
        }
        // Removed only after it was added, so the list keeps its entry and f4 and f5 stay at
        // indexes 4 and 5.
        std::filesystem::remove(m_dir / "f3");
    }

    test::TempDir m_dir;
    std::unique_ptr<fs::FileSystem> m_fileSystem = fs::makePlatformFileSystem();
    std::unique_ptr<fs::Collator> m_collator = fs::makePlatformCollator();
    // Built from *m_collator, so it must be declared after it.
    fs::FileList m_files{*m_collator};
    const std::size_t m_sizes[6] = {1, 10, 100, 1000, 10000, 100000};
};

TEST_F(FileSizesTest, TheBytesAfterEachFileFromTheFirstOneRead) {
    const FileSizes sizes = FileSizes::read(*m_fileSystem, m_files, 2, [] { return true; });
    ASSERT_TRUE(sizes.known());
    EXPECT_EQ(sizes.after(0), std::nullopt) << "f1 was not read";
    // Reading began at index 2: 100 + 10000 + 100000, the sizes of f2, f4 and f5.
    EXPECT_EQ(sizes.after(1), 110100u) << "f3 gone counts nothing";
    EXPECT_EQ(sizes.after(2), 110000u);
    EXPECT_EQ(sizes.after(4), 100000u);
    EXPECT_EQ(sizes.after(5), 0u);
    // The limit itself does not count: f2 has exactly 100 bytes, which leaves f4 and f5.
    EXPECT_EQ(sizes.largerThan(100), 2u);
    EXPECT_EQ(FileSizes::read(*m_fileSystem, m_files, 0, [] { return true; }).largerThan(0), 5u);
}

TEST_F(FileSizesTest, NothingIsKnownWhenTheReadingIsToldToEnd) {
    for (int n = 6; n < 600; ++n) m_files.add(m_dir.writeFile("g" + std::to_string(n), "g"));
    int asked = 0;
    const FileSizes sizes =
        FileSizes::read(*m_fileSystem, m_files, 0, [&asked] { return ++asked < 2; });
    // The first call answers true, the second false; a third would show that reading went on after
    // being told to end.
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(sizes.known());
    EXPECT_EQ(sizes.after(10), std::nullopt);
    EXPECT_FALSE(FileSizes().after(0));
}

}  // namespace
}  // namespace halvaro::run
