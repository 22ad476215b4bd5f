/*
 * Creates the window's standard controls, each with its name, place and look already set. The
 * functions hand back plain pointers, but the given parent owns the control and deletes it with
 * itself. Panels get their look from applyLook, while the check box is styled directly.
 */
#include "app/control_factory.h"

#include <QCheckBox>

#include "app/looks.h"
#include "app/panel.h"

namespace halvaro::app {

Panel* makeButtonPanel(const QString& name, const QString& caption, const QString& accessibleName,
                       const QRect& geometry, QWidget* parent) {
    auto* button = new Panel(name, caption, parent);
    button->setGeometry(geometry);
    button->setAccessibleName(accessibleName);
    applyLook(button, Look::ButtonPanel);
    return button;
}

Panel* makeHeader(const QString& name, const QString& caption, const QColor& color, int height,
                  QWidget* parent) {
    auto* header = new Panel(name, caption, parent);
    // The width is read once, so the parent must exist and have its final size before the header
    // is made; a later resize does not widen the strip.
    header->setGeometry(0, 0, parent->width(), height);
    applyLook(header, Look::Header, color);
    return header;
}

Panel* makeBlock(const QString& name, const QRect& geometry, QWidget* parent) {
    auto* block = new Panel(name, QString(), parent);
    block->setGeometry(geometry);
    applyLook(block, Look::Block);
    return block;
}

QCheckBox* makeCheckBox(const QString& name, const QString& caption, const QString& hint,
                        const QRect& geometry, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setToolTip(hint);
    box->setFont(baseFont());
    box->setCursor(Qt::PointingHandCursor);
    // A palette rather than a style sheet, so the style still draws the tick box.
    QPalette palette = box->palette();
    // Only the caption colour changes; the palette's other roles are kept from the box.
    palette.setColor(QPalette::WindowText, kButtonTextColor);
    box->setPalette(palette);
    return box;
}

}  // namespace halvaro::app
