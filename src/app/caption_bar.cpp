/*
 * Builds the caption bar and turns mouse events on its free area into signals. The constructor
 * makes the buttons as child panels of the bar. The bar moves nothing itself: a press and the
 * moves after it go out in screen coordinates, and the receiver works out the new window position.
 */
#include "app/caption_bar.h"

#include <QMouseEvent>

#include "app/control_factory.h"
#include "app/looks.h"

namespace halvaro::app {

// Places are x, y, width, height. The left group ends at 69 + 44 = 113 and the right one starts at
// 390, so the 277 pixels between stay free for dragging.
CaptionBar::CaptionBar(const QString& title, QWidget* parent)
    : Panel(QStringLiteral("RahmenPanel_Caption"), title, parent),
      RahmenPanel7(makeButtonPanel(QStringLiteral("RahmenPanel7"), QStringLiteral("X"),
                                   QStringLiteral("Speichern und schließen"), {2, 2, 28, 25},
                                   this)),
      RahmenPanel15(makeButtonPanel(QStringLiteral("RahmenPanel15"), QStringLiteral("__"),
                                    QStringLiteral("Minimieren"), {36, 2, 27, 25}, this)),
      RahmenPanel12(makeButtonPanel(QStringLiteral("RahmenPanel12"), QStringLiteral("Save"),
                                    QStringLiteral("Einstellungen speichern"), {69, 2, 44, 25},
                                    this)),
      RahmenPanel_ShowLog(
          makeButtonPanel(QStringLiteral("RahmenPanel_ShowLog"), QStringLiteral("L"),
                          QStringLiteral("Statusbericht anzeigen"), {390, 2, 17, 25}, this)),
      RahmenPanel_StartBackup(
          makeButtonPanel(QStringLiteral("RahmenPanel_StartBackup"), QStringLiteral("START"),
                          QStringLiteral("Sicherung starten"), {413, 2, 65, 25}, this)) {
    applyLook(this, Look::Header, kSkyBlue);
    setCursor(Qt::SizeAllCursor);
    RahmenPanel12->setToolTip(QStringLiteral("Speichert die aktuellen Einstellungen"));
    RahmenPanel_StartBackup->setMnemonic(QLatin1Char('S'));
    RahmenPanel_ShowLog->setMnemonic(QLatin1Char('L'));
    // S already belongs to START, so Save takes its second letter.
    RahmenPanel12->setMnemonic(QLatin1Char('A'));
}

void CaptionBar::mousePressEvent(QMouseEvent* event) {
    // Screen coordinates stay comparable while the window moves under the pointer; positions
    // relative to the bar would shift with it.
    emit dragStarted(event->globalPosition().toPoint());
    Panel::mousePressEvent(event);
}

void CaptionBar::mouseMoveEvent(QMouseEvent* event) {
    // The held buttons go along so that the receiver can tell a drag from a plain move.
    emit mouseMoved(event->buttons(), event->globalPosition().toPoint());
    event->accept();
}

}  // namespace halvaro::app
