#include "fs/linux_target_root.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fs/file_copy.h"
#include "support/temp_dir.h"

namespace halvaro::fs {
namespace {

using test::TempDir;

// A folder changed in the file system's current time tick is never listed (it
// could change again unseen within that tick; a tick is at most 10 ms), and a
// listing answers for 2 ms before its folder is looked at again.
void letTheTickPass() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }

std::unique_ptr<TargetRoot> openRoot(const std::string& folder) {
    std::unique_ptr<TargetRoot> root;
    EXPECT_TRUE(openLinuxTargetRoot(folder, root, nullptr, true).ok());
    return root;
}

// The look without a date, taken from a folder's listing, must tell each kind
// of name as the look at the name alone does, however the folder changes after
// it was listed.
TEST(LinuxTargetRootTest, TheLookWithoutDateTellsWhatTheLookAtEachNameTells) {
    TempDir dir;
    dir.writeFile("a/brief.doc", "x");
    dir.writeFile("a/b/tief.txt", "y");
    dir.makeDir("a/ordner.doc");
    ASSERT_EQ(::symlink("brief.doc", (dir / "a/link.doc").c_str()), 0);
    ASSERT_EQ(::symlink("b", (dir / "a/ordnerlink").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "a/rohr").c_str(), 0600), 0);
    letTheTickPass();
    const std::unique_ptr<TargetRoot> root = openRoot(dir.path());
    const std::vector<std::string> names = {
        "a/brief.doc", "a/b/tief.txt",  "a/ordner.doc",     "a/link.doc",     "a/ordnerlink",
        "a/rohr",      "a/fehlt.doc",   "a/BRIEF.DOC",      "a/ordnerlink/x", "fehlt/x.doc",
        "a/b",         "a/brief.doc/x", "a/b/../brief.doc", "a/ordner.doc/y", "top.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const TargetEntry byName = root->entry(name);
        const TargetEntry listed = root->entryWithoutDate(name);
        EXPECT_EQ(listed.type, byName.type);
        EXPECT_EQ(listed.folderThere, byName.folderThere);
    }

    // Made after the folder was listed: by this run and by someone else.
    std::unique_ptr<NewFile> file;
    ASSERT_TRUE(root->createNewFile("a", file).ok());
    ASSERT_TRUE(file->publish("neu.doc", false).ok());
    dir.writeFile("a/fremd.doc", "z");
    dir.makeDir("a/b/neu");
    ASSERT_EQ(::unlink((dir / "a/rohr").c_str()), 0);
    for (const char* name : {"a/neu.doc", "a/fremd.doc", "a/b/neu"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(root->entryWithoutDate(name).type, TargetEntry::Type::Missing);
        EXPECT_EQ(root->entryWithoutDate(name).type, root->entry(name).type);
    }
    // Removed after the folder was listed.
    letTheTickPass();
    EXPECT_EQ(root->entryWithoutDate("a/rohr").type, TargetEntry::Type::Missing);
}

TEST(LinuxTargetRootTest, AFolderLargerThanOneReadingIsListedWhole) {
    TempDir dir;
    // Long names, so that the listing takes several calls to read.
    const std::string stem(200, 'n');
    constexpr int kFiles = 1200;
    for (int i = 0; i < kFiles; ++i) dir.writeFile("viele/" + stem + std::to_string(i), "");
    letTheTickPass();
    const std::unique_ptr<TargetRoot> root = openRoot(dir.path());
    for (int i = 0; i < kFiles; ++i) {
        const TargetEntry entry = root->entryWithoutDate("viele/" + stem + std::to_string(i));
        ASSERT_EQ(entry.type, TargetEntry::Type::File) << i;
    }
    EXPECT_EQ(root->entryWithoutDate("viele/" + stem + "x").type, TargetEntry::Type::Missing);
}

TEST(LinuxTargetRootTest, AFolderReplacedAfterItsListingIsLookedAtAgain) {
    TempDir dir;
    dir.writeFile("a/alt.doc", "x");
    letTheTickPass();
    const std::unique_ptr<TargetRoot> root = openRoot(dir.path());
    ASSERT_EQ(root->entryWithoutDate("a/alt.doc").type, TargetEntry::Type::File);
    std::filesystem::remove_all(dir / "a");
    dir.writeFile("a/neu.doc", "y");
    letTheTickPass();
    // The old folder's file is gone with it; the new folder's file is found.
    EXPECT_EQ(root->entryWithoutDate("a/alt.doc").type, TargetEntry::Type::Missing);
    EXPECT_EQ(root->entryWithoutDate("a/neu.doc").type, TargetEntry::Type::File);
}

}  // namespace
}  // namespace halvaro::fs
