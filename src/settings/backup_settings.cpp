/*
 * Supplies the defaults of the backup job.
 */
#include "settings/backup_settings.h"

#include "fs/path_style.h"
#include "settings/settings_table.h"

namespace halvaro::settings {

std::string defaultTargetPath() {
    return std::string("Backup") + fs::separator(fs::nativePathStyle());
}

EntryList builtInMasks() {
    return {{"*.doc* (Word)", false},
            {"*.rtf (Rich-Text)", false},
            {"*.txt (Text)", false},
            {"*.xls* (Excel)", false}};
}

// Each table row names a field by member pointer and carries its fallback; a field without a row
// would keep the initializer from its declaration.
TBackupSettings::TBackupSettings() {
    for (const Setting& setting : settingsTable()) {
        std::visit([this](const auto& kind) { this->*kind.field = kind.fallback; }, setting.value);
    }
}

}  // namespace halvaro::settings
