#include "run/progress_display.h"

#include <cstdio>

namespace halvaro::run {

bool progressRefreshDue(const settings::TBackupSettings& settings, int index,
                        RandomSource& random) {
    if (!settings.CheckBox_ShowProgress) {
        return false;
    }
    if (settings.CheckBox_ShowProgress_Live) {
        return true;
    }
    return index % random.uniform(1, 17) == 0;
}

std::string copyStatusCaption(int index, int count) {
    return "Kopieren - Bitte warten.. (" + std::to_string(index) + "/" + std::to_string(count) +
           ")";
}

std::string restZeitCaption(const TZeitMessung& elapsed, const TZeitMessung& projected) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Restzeit: %2.2d:%2.2d:%2.2d / %2.2d:%2.2d:%2.2d",
                  elapsed.Stunden, elapsed.Minuten, elapsed.Sekunde, projected.Stunden,
                  projected.Minuten, projected.Sekunde);
    return buffer;
}

}  // namespace halvaro::run
