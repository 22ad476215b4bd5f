#pragma once

#include "app/panel.h"
#include "run/status_log.h"

class QTextEdit;

namespace halvaro::app {

// The status panel: the status log in a read-only rich-text view, with
// "Save Log.." and its own "X".
class StatusPanel : public Panel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent);

    // Shows `log` with each line's colour and styles, caret at the end.
    void showLog(const run::StatusLog& log);

    QTextEdit* RichEdit_Status;
    Panel* RahmenPanel14;  // "Save Log.."
    Panel* RahmenPanel13;  // "X"
};

}  // namespace halvaro::app
