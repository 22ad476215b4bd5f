/*
 * Checks jobPlaceOf and defaultJobPlace against a temporary tree holding a home, a configuration
 * folder inside it and a folder elsewhere. HOME, XDG_CONFIG_HOME and the current directory belong
 * to the whole process, so they are pointed into the tree before the first lookup.
 */
#include "settings/job_place.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace halvaro::settings {
namespace {

// Which folder a job's relative paths are taken from: the home folder for a
// job of the configuration folder, however the file is named, else the job's own.
TEST(JobPlaceTest, ConfigurationJobsTakeHomeOthersTheirOwnFolder) {
    test::TempDir dir;
    const std::string home = dir.makeDir("home") + "/";
    const std::string config = dir.makeDir("home/.config/halvaro") + "/";
    const std::string elsewhere = dir.makeDir("usb") + "/";
    // The link gives the configuration folder a second path, so comparing path text alone would
    // miss it.
    ASSERT_EQ(::symlink(config.c_str(), (dir / "verweis").c_str()), 0);
    const char* savedHome = std::getenv("HOME");
    // Copied, because the pointer from getenv may not outlast the setenv below.
    const std::string before = savedHome != nullptr ? savedHome : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "home/.config").c_str(), 1);
    auto fileSystem = fs::makePlatformFileSystem();
    const std::string start = fileSystem->currentDirectory();
    // The relative case "job.qvs" is completed with this folder.
    ASSERT_TRUE(fileSystem->setCurrentDirectory(elsewhere).ok());

    // Just the folders exist, not the job files. The expected file keeps the link in its path
    // although the base folder is home.
    const struct {
        const char* name;
        std::string file;
        JobPlace expected;
    } cases[] = {
        {"the window's job", config + "setup.qvs", {config + "setup.qvs", home}},
        {"another job there", config + "abend.qvs", {config + "abend.qvs", home}},
        {"reached through a link", dir / "verweis/setup.qvs", {dir / "verweis/setup.qvs", home}},
        {"on a stick", elsewhere + "setup.qvs", {elsewhere + "setup.qvs", elsewhere}},
        {"relative", "job.qvs", {elsewhere + "job.qvs", elsewhere}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JobPlace place = jobPlaceOf(*fileSystem, c.file);
        EXPECT_EQ(place.file, c.expected.file);
        EXPECT_EQ(place.baseFolder, c.expected.baseFolder);
    }
    EXPECT_EQ(defaultJobPlace(*fileSystem).baseFolder, home) << "no copy beside the test program";
    // Leaves the temporary tree before dir goes out of scope.
    fileSystem->setCurrentDirectory(start);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", before.c_str(), 1);
}

}  // namespace
}  // namespace halvaro::settings
