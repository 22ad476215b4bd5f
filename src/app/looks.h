#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace halvaro::app {

// The window's colours.
inline const QColor kButtonTextColor{58, 109, 165};
inline const QColor kTargetTextColor{58, 141, 37};
inline const QColor kSkyBlue{166, 202, 240};
inline const QColor kMoneyGreen{192, 220, 192};
inline const QColor kSilver{192, 192, 192};
inline const QColor kStatusBackground{225, 225, 225};

// The window's base font: the classic 8-point dialog font where it exists, else a
// close sans font of the same size.
QFont baseFont(int points = 8, bool bold = false);

// How a control looks. Every look sets the widget's font, colours, frame and cursor
// through a style sheet addressed to the widget's object name alone, so children keep
// their own looks.
enum class Look {
    ButtonPanel,  // white, single border, bold blue caption, hand cursor
    ButtonLabel,  // a label dressed as a button panel, not clickable (arrow cursor)
    Header,       // strip in its block's colour, regular black caption
    Block,        // white, single border, no caption
    Plain,        // no border, inherits the parent's background
};

// Applies `look` to `widget`; `background` overrides the look's background colour
// when valid (for headers: the block's colour).
void applyLook(QWidget* widget, Look look, const QColor& background = QColor());

// The "rgb(r,g,b)" form of a colour for style sheets.
QString cssColor(const QColor& color);

}  // namespace halvaro::app
