// Times the run's file collection and exclusion filter over a tree named by
// the environment variable HALVARO_BENCH_TREE, and prints files per second.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fs/collation.h"
#include "fs/file_list.h"
#include "fs/file_search.h"
#include "fs/file_system.h"
#include "run/exclusion_filter.h"
#include "run/file_collection.h"
#include "run/file_sizes.h"
#include "settings/backup_settings.h"

namespace {

namespace stdfs = std::filesystem;
using namespace halvaro;

// An upper bound: a tree with fewer folders than this has all of them excluded.
constexpr int kExcludedFolders = 20;
constexpr int kAllAttributes =
    fs::kAttrReadOnly | fs::kAttrHidden | fs::kAttrSystem | fs::kAttrArchive;

struct Tree {
    std::string root;  // ends in a separator
    std::int64_t files = 0;
    std::vector<std::string> folders;  // every folder, sorted, ending in a separator
};

// The static is filled by the first call and reused by later ones, so the disk is scanned once per
// process. A missing variable or a path that is no folder ends the program with status 2 before
// anything is measured.
const Tree& tree() {
    static const Tree result = [] {
        Tree t;
        const char* root = std::getenv("HALVARO_BENCH_TREE");
        if (root == nullptr || !stdfs::is_directory(root)) {
            std::fprintf(stderr, "collection_bench: set HALVARO_BENCH_TREE to a folder\n");
            std::exit(2);
        }
        // canonical gives an absolute path without symlinks or dot parts. The separator is added
        // because the one-walk-per-mask benchmark appends each mask directly to the root.
        t.root = stdfs::canonical(root).string() + "/";
        for (const auto& entry : stdfs::recursive_directory_iterator(t.root)) {
            // is_directory follows symlinks, so a link to a folder is listed as a folder, although
            // the iterator does not descend into it by default. Whatever is not a folder counts as
            // a file.
            if (entry.is_directory()) {
                t.folders.push_back(entry.path().string() + "/");
            } else {
                ++t.files;
            }
        }
        // Directory iteration has no defined order; sorting makes the choice of excluded folders
        // repeatable for an unchanged tree.
        std::sort(t.folders.begin(), t.folders.end());
        return t;
    }();
    return result;
}

settings::TBackupSettings benchSettings() {
    const Tree& t = tree();
    settings::TBackupSettings settings;
    for (auto& mask : settings.CheckListBox_FileExt) mask.Checked = true;
    settings.CheckListBox_SourceDirs_Multi = {{t.root, true}};
    // Twenty folders spread evenly over the sorted list.
    const std::size_t step = std::max<std::size_t>(1, t.folders.size() / kExcludedFolders);
    // With 105 folders the step is 5 and the indices 0, 5, ... 95 are taken; at 100 the quotient
    // 100 / 5 reaches 20 and ends the loop. With 7 folders the step is 1 and the size check ends
    // it after all seven.
    for (std::size_t i = 0; i < t.folders.size() && i / step < kExcludedFolders; i += step) {
        settings.CheckListBox_SourceDirs_Exclude.push_back({t.folders[i], true});
    }
    return settings;
}

void reportFiles(benchmark::State& state, std::size_t found, std::size_t excluded) {
    // The rate counts the files in the tree, not those found, so both benchmarks share one base:
    // 10 iterations over 5,000 files make 50,000 items.
    state.SetItemsProcessed(state.iterations() * tree().files);
    state.counters["tree_files"] = static_cast<double>(tree().files);
    state.counters["found"] = static_cast<double>(found);
    state.counters["excluded"] = static_cast<double>(excluded);
}

// One walk of the source folder for all four masks, then the exclusion filter.
void BM_Collection(benchmark::State& state) {
    auto fileSystem = fs::makePlatformFileSystem();
    auto collator = fs::makePlatformCollator();
    std::size_t found = 0;
    std::size_t excluded = 0;
    for (auto _ : state) {
        auto settings = benchSettings();
        // A fresh list in each pass, so results do not pile up from one iteration to the next.
        fs::FileList list(*collator);
        run::collectFiles(*fileSystem, settings, kAllAttributes, list);
        found = list.size();
        excluded = run::applyExclusionFilter(*fileSystem, *collator, settings, list).size();
        benchmark::DoNotOptimize(list.size());
    }
    reportFiles(state, found, excluded);
}

// For comparison: one walk per mask, as a search per mask and folder pair does.
void BM_CollectionOneWalkPerMask(benchmark::State& state) {
    auto fileSystem = fs::makePlatformFileSystem();
    auto collator = fs::makePlatformCollator();
    // Built ahead of the loop, so neither the settings nor a first scan of the tree falls into the
    // measured time.
    const auto settings = benchSettings();
    std::size_t found = 0;
    for (auto _ : state) {
        fs::FileList list(*collator);
        for (const auto& mask : settings.CheckListBox_FileExt) {
            // All masks add to the same list, so its size after the inner loop covers the whole
            // set of walks.
            fs::suchen(*fileSystem, tree().root + run::maskOf(mask.Text), list, true,
                       kAllAttributes);
        }
        found = list.size();
        benchmark::DoNotOptimize(list.size());
    }
    // No exclusion filter runs here, hence the fixed 0.
    reportFiles(state, found, 0);
}

// What reading the sizes of the files found costs beside the collection: a
// run reads them once it meets a long file, for the files after it, and on
// a FAT32 target for all of them.
void BM_FileSizesOfTheCollection(benchmark::State& state) {
    auto fileSystem = fs::makePlatformFileSystem();
    auto collator = fs::makePlatformCollator();
    auto settings = benchSettings();
    fs::FileList list(*collator);
    run::collectFiles(*fileSystem, settings, kAllAttributes, list);
    const std::size_t excluded =
        run::applyExclusionFilter(*fileSystem, *collator, settings, list).size();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const run::FileSizes sizes =
            run::FileSizes::read(*fileSystem, list, 0, [] { return true; });
        bytes = sizes.after(0).value_or(0);
        benchmark::DoNotOptimize(bytes);
    }
    reportFiles(state, list.size(), excluded);
}

}  // namespace

BENCHMARK(BM_Collection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileSizesOfTheCollection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CollectionOneWalkPerMask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
