#pragma once

#include "app/panel.h"

class QProgressBar;

namespace halvaro::app {

// The progress panel shown during a run: status, the file being copied and
// its target, the times, the bytes of a long file, PAUSE and STOPP and the
// progress bars.
class ProgressPanel : public Panel {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent);

    Panel* RahmenPanel_PleaseWait;
    Panel* RahmenPanel_PleaseWait_FileNameSource;
    Panel* RahmenPanel_PleaseWait_Status;
    Panel* RahmenPanel_PleaseWait_FileNameTarget;
    Panel* Panel_PleaseWait_RestZeit;
    Panel* Panel_PleaseWait_Bytes;  // how far a long file is, and the speed
    Panel* Panel_PauseBackup;
    Panel* Panel_StoppBackup;
    QProgressBar* ProgressBar_PauseBackup;
    QProgressBar* ProgressBar1;
};

}  // namespace halvaro::app
