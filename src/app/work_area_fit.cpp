#include "app/work_area_fit.h"

#include <algorithm>

namespace halvaro::app {

QSize fittedWindowSize(QSize content, QSize area, int bar) {
    bool vertical = false;
    bool horizontal = false;
    // Twice: the bar of one side can take the room the other side needed.
    for (int round = 0; round < 2; ++round) {
        vertical = content.height() + (horizontal ? bar : 0) > area.height();
        horizontal = content.width() + (vertical ? bar : 0) > area.width();
    }
    return {std::min(content.width() + (vertical ? bar : 0), area.width()),
            std::min(content.height() + (horizontal ? bar : 0), area.height())};
}

}  // namespace halvaro::app
