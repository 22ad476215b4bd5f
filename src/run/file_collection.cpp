#include "run/file_collection.h"

#include <vector>

#include "fs/path_style.h"

namespace halvaro::run {

namespace {

constexpr fs::PathStyle kStyle = fs::kNativeStyle;

void searchList(fs::FileSystem& fileSystem, settings::EntryList& folders,
                const std::vector<std::string>& masks, bool subDirs, int attributes,
                fs::FileList& fileList, const CollectionDisplay& display) {
    for (auto& entry : folders) {
        if (!entry.Checked || !fileSystem.isDirectory(entry.Text)) continue;
        entry.Text = fs::withTrailingSeparator(entry.Text, kStyle);
        if (display.setStatusCaption) display.setStatusCaption("Suchen - Bitte warten..");
        const std::string folder =
            fs::withTrailingSeparator(fileSystem.absolutePath(entry.Text), kStyle);
        fs::searchFolder(fileSystem, folder, masks, fileList, subDirs, attributes, display.search,
                         kStyle);
        if (display.setStatusCaption) display.setStatusCaption("");
    }
}

}  // namespace

std::string maskOf(std::string_view entryText) {
    const auto blank = entryText.find(' ');
    if (blank == std::string_view::npos) return std::string(entryText);
    return std::string(fs::stripped(entryText.substr(0, blank)));
}

CollectionDisplay collectionDisplayFor(RunHost& host, RandomSource& random) {
    CollectionDisplay display;
    display.setStatusCaption = [&host](const std::string& text) { host.setStatusCaption(text); };
    display.search.show = [&host](const std::string& place) {
        host.setSearchFolder(place);
        host.processEvents();
    };
    display.search.randomBelow = [&random](int bound) { return random.uniform(0, bound - 1); };
    return display;
}

void collectFiles(fs::FileSystem& fileSystem, settings::TBackupSettings& settings,
                  int File_Attributes, fs::FileList& FileList, const CollectionDisplay& display) {
    std::vector<std::string> masks;
    for (const auto& entry : settings.CheckListBox_FileExt) {
        if (entry.Checked) masks.push_back(maskOf(entry.Text));
    }
    if (masks.empty()) return;
    searchList(fileSystem, settings.CheckListBox_SourceDirs_Single, masks, false, File_Attributes,
               FileList, display);
    searchList(fileSystem, settings.CheckListBox_SourceDirs_Multi, masks, true, File_Attributes,
               FileList, display);
}

}  // namespace halvaro::run
