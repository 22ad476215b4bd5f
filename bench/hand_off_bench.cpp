// What handing the run's calls to the file system to a helper thread costs:
// a look at a name below a target folder, straight and handed off. Prints
// the time a call takes.
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "fs/file_system.h"
#include "fs/hand_off_file_system.h"

namespace {

using namespace halvaro;

// A target folder with one file, removed when the object goes.
struct Target {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("hand_off_bench." + std::to_string(::getpid()));
    std::unique_ptr<fs::FileSystem> platform = fs::makePlatformFileSystem();
    Target() {
        std::filesystem::create_directories(folder / "a");
        std::ofstream(folder / "a" / "datei.txt") << "x";
    }
    ~Target() { std::filesystem::remove_all(folder); }
};

void lookStraight(benchmark::State& state) {
    const Target target;
    std::unique_ptr<fs::TargetRoot> root;
    if (target.platform->openTargetRoot(target.folder.string(), root).failed()) {
        state.SkipWithError("no target");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(root->entry("a/datei.txt"));
}

void lookHandedOff(benchmark::State& state) {
    const Target target;
    fs::CallHelper helper({}, std::chrono::milliseconds(40));
    fs::HandOffFileSystem fileSystem(*target.platform, helper);
    std::unique_ptr<fs::TargetRoot> root;
    if (fileSystem.openTargetRoot(target.folder.string(), root).failed()) {
        state.SkipWithError("no target");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(root->entry("a/datei.txt"));
}

}  // namespace

BENCHMARK(lookStraight)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK(lookHandedOff)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK_MAIN();
