#pragma once

#include <QString>

#include "run/status_log.h"

namespace halvaro::app {

// The program's title: the caption bar, the window and every dialog carry it.
// Kept here rather than as Qt's application display name, which Qt would
// append to every dialog's own title.
inline QString programTitle() { return QString::fromUtf8(run::kApplicationTitle); }

}  // namespace halvaro::app
