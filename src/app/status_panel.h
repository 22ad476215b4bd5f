#pragma once

#include "app/panel.h"
#include "run/status_log.h"

namespace halvaro::app {

class StatusLogView;

// The status panel: the status log in a read-only view, with "Save Log.."
// and its own "X".
class StatusPanel : public Panel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent);

    // Shows `log` (which must outlive the panel or the next call) with each
    // line's colour and styles, its end in sight.
    void showLog(const run::StatusLog& log);

    StatusLogView* RichEdit_Status;
    Panel* RahmenPanel14;  // "Save Log.."
    Panel* RahmenPanel13;  // "X"
};

}  // namespace halvaro::app
