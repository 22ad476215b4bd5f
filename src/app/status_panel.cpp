/*
 * Builds the status panel at fixed pixel positions, with two button panels in a top strip and the
 * log view below, and passes logs on to that view. The children get this panel as parent, so Qt
 * deletes them with it. The view keeps only a pointer to the log it shows.
 */
#include "app/status_panel.h"

#include "app/control_factory.h"
#include "app/looks.h"
#include "app/status_log_view.h"

namespace halvaro::app {

StatusPanel::StatusPanel(QWidget* parent)
    : Panel(QStringLiteral("RahmenPanel_Status"), QString(), parent),
      RichEdit_Status(new StatusLogView(this)) {
    setGeometry(8, 33, 465, 496);
    applyLook(this, Look::Block);
    RichEdit_Status->setObjectName(QStringLiteral("RichEdit_Status"));
    // The view's right edge lies at 8 + 449 = 457, the same as that of the "X" at 432 + 25.
    RichEdit_Status->setGeometry(8, 32, 449, 457);
    RichEdit_Status->setFrameShape(QFrame::NoFrame);
    RichEdit_Status->setFont(baseFont());
    RichEdit_Status->setAccessibleName(QStringLiteral("Statusbericht"));
    RichEdit_Status->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit_Status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = RichEdit_Status->palette();
    palette.setColor(QPalette::Base, kStatusBackground);
    RichEdit_Status->setPalette(palette);
    RahmenPanel14 =
        makeButtonPanel(QStringLiteral("RahmenPanel14"), QStringLiteral("Save Log.."),
                        QStringLiteral("Statusbericht speichern"), {344, 1, 81, 25}, this);
    RahmenPanel14->setMnemonic(QLatin1Char('G'));
    RahmenPanel13 =
        makeButtonPanel(QStringLiteral("RahmenPanel13"), QStringLiteral("X"),
                        QStringLiteral("Statusbericht schließen"), {432, 1, 25, 25}, this);
}

void StatusPanel::showLog(const run::StatusLog& log) {
    // The view holds on to its former scroll position when a log is set, so the jump to the end
    // has to come second.
    RichEdit_Status->showLog(&log);
    RichEdit_Status->scrollToEnd();
}

}  // namespace halvaro::app
