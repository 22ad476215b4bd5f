#pragma once

#include <string>

#include "run/random_source.h"
#include "run/stopwatch.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// Whether pass `index` (0-based) refreshes the progress display: only with
// CheckBox_ShowProgress, then always in live mode, else when `index` is
// divisible by a divisor drawn from 1 to 17 for this pass.
bool progressRefreshDue(const settings::TBackupSettings& settings, int index, RandomSource& random);

// "Kopieren - Bitte warten.. (index/count)".
std::string copyStatusCaption(int index, int count);

// "Restzeit: hh:mm:ss / hh:mm:ss" of the elapsed and the projected time;
// every field at least two digits.
std::string restZeitCaption(const TZeitMessung& elapsed, const TZeitMessung& projected);

}  // namespace halvaro::run
