#pragma once

class QWidget;

namespace halvaro::app {

// Whether the user can see `widget` where it is: it is shown, and no control
// stacked above it or above one of its parents covers its middle (a panel
// laid over others). A part scrolled away counts as in sight.
bool inSight(const QWidget* widget);

}  // namespace halvaro::app
