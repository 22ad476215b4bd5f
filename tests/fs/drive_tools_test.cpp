#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "fs/posix_drive_process.h"
#include "support/temp_dir.h"

namespace halvaro::fs {
namespace {

TEST(SystemTool, ArgumentsReachTheToolAsTheyStandWithoutAShell) {
    const ToolResult tool =
        runSystemTool({"printf", "%s|", "a b", "$(touch x);rm -rf *", "'\"", ""});
    ASSERT_TRUE(tool.succeeded()) << tool.message();
    EXPECT_EQ(tool.output, "a b|$(touch x);rm -rf *|'\"||");
}

TEST(SystemTool, FailureGivesExitCodeAndLastLineWithoutFullStop) {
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
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir.path() + ":" + savedPath).c_str(), 1);
    const ToolResult tool = runSystemTool({"halvaro-fake-tool"});
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(tool.startError, ENOENT);
    EXPECT_EQ(tool.output, "");
    EXPECT_FALSE(tool.message().empty());
}

}  // namespace
}  // namespace halvaro::fs
