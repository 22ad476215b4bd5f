/*
 * Checks the parts that formatting is built from: how runSystemTool starts a program and reports
 * its end, how file system kinds map to mount type names, and which labels each kind can store.
 * The label test joins them: what labelProblem accepts is passed through makeFileSystemCommand to
 * the real tool, and blkid reads it back. File systems are made in plain image files, so no test
 * here asks for root.
 */
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "fs/file_system_kind.h"
#include "fs/linux_drive_format.h"
#include "fs/posix_drive_process.h"
#include "support/drive_image.h"
#include "support/temp_dir.h"

namespace halvaro::fs {
namespace {

TEST(SystemTool, ArgumentsReachTheToolAsTheyStandWithoutAShell) {
    // printf repeats its format for each argument, so every argument ends in a bar. The two bars
    // at the end show that the empty argument arrived too; a shell in between would have run the
    // touch and expanded the star.
    const ToolResult tool =
        runSystemTool({"printf", "%s|", "a b", "$(touch x);rm -rf *", "'\"", ""});
    ASSERT_TRUE(tool.succeeded()) << tool.message();
    EXPECT_EQ(tool.output, "a b|$(touch x);rm -rf *|'\"||");
}

TEST(SystemTool, FailureGivesExitCodeAndLastLineWithoutFullStop) {
    // Both output streams end up in one text in the order written. message() takes its last line
    // without the full stop, and falls back to the exit code when the tool printed nothing.
    const ToolResult tool =
        runSystemTool({"sh", "-c", "echo erste Zeile; echo >&2 'letzte Zeile.'; exit 3"});
    EXPECT_FALSE(tool.succeeded());
    EXPECT_EQ(tool.exitCode, 3);
    EXPECT_EQ(tool.output, "erste Zeile\nletzte Zeile.\n");
    EXPECT_EQ(tool.message(), "letzte Zeile");
    EXPECT_EQ(runSystemTool({"sh", "-c", "exit 4"}).message(), "Rückgabewert 4");
}

TEST(SystemTool, ToolsComeOnlyFromTheSystemFoldersNeverFromPath) {
    test::TempDir dir;
    const std::string fake = dir.writeFile("halvaro-fake-tool", "#!/bin/sh\necho untergeschoben\n");
    // Without the right to execute it, the tool could fail to start for that reason alone, and the
    // test would say nothing about where tools are looked for.
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir.path() + ":" + savedPath).c_str(), 1);
    const ToolResult tool = runSystemTool({"halvaro-fake-tool"});
    ::setenv("PATH", savedPath.c_str(), 1);
    // The fake folder comes first in PATH, so a search there would have found it. A tool that
    // cannot be started reports the system's error in startError.
    EXPECT_EQ(tool.startError, ENOENT);
    EXPECT_EQ(tool.output, "");
    EXPECT_FALSE(tool.message().empty());
}

TEST(FileSystemKinds, NamesRoundTripThroughTheMountTable) {
    for (const FileSystemKind kind : kAllFileSystemKinds) {
        EXPECT_EQ(kindOfMountType(mountTypeName(kind)), kind);
    }
    EXPECT_EQ(displayName(FileSystemKind::Fat32), "FAT32");
    EXPECT_EQ(kindOfMountType("xfs"), std::nullopt);
    // FAT32 is only the name shown to the user; the mount table's name for it is a different one,
    // and the two must not be mixed up.
    EXPECT_EQ(kindOfMountType("FAT32"), std::nullopt);
}

// Every label accepted for a file system comes back unchanged from a file
// system the system's tool made with it; the tools cut or refuse longer ones.
TEST(FileSystemKinds, LabelsWithinWhatEachFileSystemStores) {
    test::TempDir dir;
    using enum FileSystemKind;
    // Cases stand on both sides of each limit, and the unit differs: exFAT counts UTF-16 units, so
    // an emoji (2) and Sicherung (9) just fill the 11 places, while ext4 counts bytes, 16 of them.
    // The literals are split after \xBC because a hex escape swallows every hex digit that
    // follows, and the c of the next part is one.
    const struct {
        FileSystemKind kind;
        const char* label;
        bool fits;
    } cases[] = {
        {Fat32, "", true},
        {Fat32, "SICHERUNG01", true},
        {Fat32, "SICHERUNG012", false},  // 12 characters
        {Fat32, "Backup 2", true},
        {Fat32,
         "B\xC3\xBC"
         "cher",
         false},  // umlaut
        {Fat32, "A.B", false},
        {Fat32, "A:B", false},
        {ExFat, "Sicherung01", true},
        {ExFat, "Sicherung012", false},
        {ExFat,
         "B\xC3\xBC"
         "chersiche",
         true},  // 11 characters, 12 bytes
        {ExFat,
         "\xF0\x9F\x92\xBE"
         "Sicherung",
         true},  // the emoji takes two of the 11 places
        {ExFat,
         "\xF0\x9F\x92\xBE"
         "Sicherung1",
         false},
        {Ext4, "Sicherung0123456", true},
        {Ext4,
         "B\xC3\xBC"
         "chersicherung12",
         false},  // 16 characters, 17 bytes
        {Ext4, "tab\there", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(displayName(c.kind)) + " '" + c.label + "'");
        EXPECT_EQ(labelProblem(c.kind, c.label).empty(), c.fits) << labelProblem(c.kind, c.label);
        // Refused labels never reach the tool, and an empty one leaves no label to read back.
        if (!c.fits || c.label[0] == '\0') continue;
        const std::string image = dir / "label.img";
        ASSERT_EQ(test::makeDriveImageFile(image), "");
        const ToolResult made = runSystemTool(makeFileSystemCommand(c.kind, c.label, image));
        ASSERT_TRUE(made.succeeded()) << made.output;
        // -p makes blkid read the image itself instead of answering from its cache.
        const ToolResult read = runSystemTool({"blkid", "-p", "-s", "LABEL", "-o", "value", image});
        EXPECT_EQ(read.output, std::string(c.label) + "\n");
    }
}

}  // namespace
}  // namespace halvaro::fs
