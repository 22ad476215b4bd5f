#pragma once

#include <QSize>

namespace halvaro::app {

// The size of a window that shows `content` on a work area of `area`: the
// content's own size where it fits; else as much as fits, with room for the
// scroll bars (`bar` thick) that bring the rest into sight.
QSize fittedWindowSize(QSize content, QSize area, int bar);

}  // namespace halvaro::app
