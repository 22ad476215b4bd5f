#pragma once

#include "app/panel.h"

namespace halvaro::app {

// The window's own caption bar with its buttons; dragging its free area moves the window.
class CaptionBar : public Panel {
    Q_OBJECT
public:
    CaptionBar(const QString& title, QWidget* parent);

    Panel* RahmenPanel7;             // "X": save and close
    Panel* RahmenPanel15;            // "__": minimise
    Panel* RahmenPanel12;            // "Save"
    Panel* RahmenPanel_ShowLog;      // "L"
    Panel* RahmenPanel_StartBackup;  // "START"

signals:
    // A mouse button went down on the free area of the bar.
    void dragStarted(const QPoint& globalPosition);
    // The mouse moved over the free area of the bar with `buttons` held.
    void mouseMoved(Qt::MouseButtons buttons, const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace halvaro::app
