/*
 * Lays out the debug panel at a fixed place and fills it with a read-only, unwrapped text box.
 */
#include "app/debug_panel.h"

#include <QPlainTextEdit>

#include "app/looks.h"

namespace halvaro::app {

DebugPanel::DebugPanel(QWidget* parent)
    : Panel(QStringLiteral("RahmenPanel_Debug"), QString(), parent),
      Memo_Debug(new QPlainTextEdit(this)) {
    setGeometry(480, 33, 473, 496);
    applyLook(this, Look::Block);
    Memo_Debug->setObjectName(QStringLiteral("Memo_Debug"));
    // Leaves 8 pixels at the left, top and right (8 + 457 = 465 of 473) and 7 at the bottom (489
    // of 496).
    Memo_Debug->setGeometry(8, 8, 457, 481);
    Memo_Debug->setReadOnly(true);
    Memo_Debug->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_Debug->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Debug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Debug->setFont(baseFont());
    Memo_Debug->setAccessibleName(QStringLiteral("Debug-Protokoll"));
}

}  // namespace halvaro::app
