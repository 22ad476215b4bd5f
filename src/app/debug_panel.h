#pragma once

#include "app/panel.h"

class QPlainTextEdit;

namespace halvaro::app {

// The debug panel beside the body area, seen only in the wide layout.
class DebugPanel : public Panel {
    Q_OBJECT
public:
    explicit DebugPanel(QWidget* parent);

    QPlainTextEdit* Memo_Debug;  // the run's debug trace
};

}  // namespace halvaro::app
