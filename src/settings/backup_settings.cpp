#include "settings/backup_settings.h"

namespace halvaro::settings {

EntryList builtInMasks() {
    return {{"*.doc* (Word)", false},
            {"*.rtf (Rich-Text)", false},
            {"*.txt (Text)", false},
            {"*.xls* (Excel)", false}};
}

}  // namespace halvaro::settings
