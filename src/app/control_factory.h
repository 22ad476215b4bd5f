#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QCheckBox;
class QWidget;

namespace halvaro::app {

class Panel;

// A button panel named `name` with its caption and place; `accessibleName`
// tells a screen reader what it does.
Panel* makeButtonPanel(const QString& name, const QString& caption, const QString& accessibleName,
                       const QRect& geometry, QWidget* parent);

// A strip across the top of its block, `height` high, in the block's colour.
Panel* makeHeader(const QString& name, const QString& caption, const QColor& color, int height,
                  QWidget* parent);

// A white block with a single border and no caption.
Panel* makeBlock(const QString& name, const QRect& geometry, QWidget* parent);

// A check box in the window's look, with its hint.
QCheckBox* makeCheckBox(const QString& name, const QString& caption, const QString& hint,
                        const QRect& geometry, QWidget* parent);

}  // namespace halvaro::app
