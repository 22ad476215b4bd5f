#include "app/in_sight.h"

#include <QAbstractScrollArea>
#include <QWidget>

namespace halvaro::app {

bool inSight(const QWidget* widget) {
    if (widget == nullptr || !widget->isVisible()) return false;
    const QPoint middle = widget->rect().center();
    for (const QWidget* level = widget; !level->isWindow(); level = level->parentWidget()) {
        const QWidget* parent = level->parentWidget();
        // What a scroll area shows is all in sight: it scrolls to the focus.
        const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (area != nullptr && area->viewport() == parent) return true;
        const QPoint there = widget->mapTo(parent, middle);
        // Siblings later in the list are stacked above.
        bool above = false;
        for (const QObject* child : parent->children()) {
            if (child == level) {
                above = true;
                continue;
            }
            const auto* sibling = qobject_cast<const QWidget*>(child);
            if (above && sibling != nullptr && !sibling->isHidden() && !sibling->isWindow() &&
                sibling->geometry().contains(there)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace halvaro::app
