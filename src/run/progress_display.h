#pragma once

#include "run/random_source.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// Whether pass `index` (0-based) refreshes the progress display: only with
// CheckBox_ShowProgress, then always in live mode, else when `index` is
// divisible by a divisor drawn from 1 to 17 for this pass.
bool progressRefreshDue(const settings::TBackupSettings& settings, int index, RandomSource& random);

// The pace of the search's display: for each entry of the subfolder walk it
// draws a below 225 and b below 17 and lets the entry through when
// (a + 18) mod (b + 1) is 0, about one entry in five.
bool searchDisplayDue(RandomSource& random);

}  // namespace halvaro::run
