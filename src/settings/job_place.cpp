#include "settings/job_place.h"

#include "fs/path_style.h"
#include "settings/settings_file.h"

namespace halvaro::settings {

JobPlace defaultJobPlace(fs::FileSystem& fileSystem) {
    return jobPlaceOf(fileSystem, fileSystem.jobFolder(kSettingsFileName) + kSettingsFileName);
}

JobPlace jobPlaceOf(fs::FileSystem& fileSystem, const std::string& file) {
    const fs::PathStyle style = fileSystem.pathStyle();
    JobPlace place;
    place.file = fileSystem.absolutePath(file);
    const std::string name(fs::namePart(place.file, style));
    // Resolved both, so that a link to the folder, or a folder reached
    // through one, counts as the folder itself.
    const bool inConfigFolder = fileSystem.resolvedPath(place.file) ==
                                fileSystem.resolvedPath(fileSystem.configFolder() + name);
    place.baseFolder = inConfigFolder ? fileSystem.homeFolder()
                                      : std::string(fs::directoryPart(place.file, style));
    return place;
}

}  // namespace halvaro::settings
