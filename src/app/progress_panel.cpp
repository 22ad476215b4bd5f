/*
 * Builds the display for a running backup: a white panel holding one inner block with text areas,
 * two button panels and two progress bars at fixed pixel places. The controls are children of that
 * block, so Qt moves, hides and deletes them together with the panel. The constructor creates and
 * styles them but connects no signal; texts, bar states and reactions to clicks go through the
 * public pointers.
 */
#include "app/progress_panel.h"

#include <QProgressBar>

#include "app/control_factory.h"
#include "app/looks.h"

namespace halvaro::app {

namespace {

Panel* makeInfo(const QString& name, const QString& caption, const QRect& geometry, bool framed,
                const QFont& font, const QColor& color, QWidget* parent) {
    auto* info = new Panel(name, caption, parent);
    info->setGeometry(geometry);
    info->setFont(font);
    // The selector uses the object name, so the white background and border stay on this panel and
    // are not inherited by child widgets. One arg call fills the three places in a single pass.
    info->setStyleSheet(
        QStringLiteral("#%1 { background:white; color:%2; border:%3; }")
            .arg(name, cssColor(color),
                 framed ? QStringLiteral("1px solid rgb(100,100,100)") : QStringLiteral("none")));
    return info;
}

}  // namespace

ProgressPanel::ProgressPanel(QWidget* parent)
    : Panel(QStringLiteral("RahmenPanel_PleaseWaitHolder"), QString(), parent) {
    setGeometry(8, 33, 465, 504);
    applyLook(this, Look::Plain, Qt::white);
    RahmenPanel_PleaseWait =
        makeBlock(QStringLiteral("RahmenPanel_PleaseWait"), {9, 9, 449, 480}, this);
    // From x -2 with a width of 450 the area covers -2 to 447 in a block 449 wide. The parent
    // clips the first two pixels, and with them the left border of the framed areas.
    RahmenPanel_PleaseWait_FileNameSource =
        makeInfo(QStringLiteral("RahmenPanel_PleaseWait_FileNameSource"), QString(),
                 {-2, 23, 450, 41}, false, baseFont(), kButtonTextColor, RahmenPanel_PleaseWait);
    RahmenPanel_PleaseWait_Status =
        makeInfo(QStringLiteral("RahmenPanel_PleaseWait_Status"), QStringLiteral("Bitte warten.."),
                 {-2, 74, 450, 57}, true, baseFont(14), Qt::red, RahmenPanel_PleaseWait);
    RahmenPanel_PleaseWait_FileNameTarget =
        makeInfo(QStringLiteral("RahmenPanel_PleaseWait_FileNameTarget"), QString(),
                 {-2, 137, 450, 43}, false, baseFont(), kTargetTextColor, RahmenPanel_PleaseWait);
    Panel_PleaseWait_RestZeit =
        makeInfo(QStringLiteral("Panel_PleaseWait_RestZeit"), QString(), {-2, 223, 450, 67}, true,
                 baseFont(14, true), kButtonTextColor, RahmenPanel_PleaseWait);
    Panel_PleaseWait_Bytes =
        makeInfo(QStringLiteral("Panel_PleaseWait_Bytes"), QString(), {-2, 292, 450, 24}, true,
                 baseFont(), kButtonTextColor, RahmenPanel_PleaseWait);
    Panel_PauseBackup =
        makeButtonPanel(QStringLiteral("Panel_PauseBackup"), QStringLiteral("PAUSE"),
                        QStringLiteral("Sicherung anhalten oder fortsetzen"), {18, 322, 175, 61},
                        RahmenPanel_PleaseWait);
    Panel_StoppBackup = makeButtonPanel(
        QStringLiteral("Panel_StoppBackup"), QStringLiteral("STOPP"),
        QStringLiteral("Sicherung abbrechen"), {258, 322, 175, 61}, RahmenPanel_PleaseWait);
    Panel_PauseBackup->setMnemonic(QLatin1Char('P'));
    Panel_StoppBackup->setMnemonic(QLatin1Char('T'));
    ProgressBar_PauseBackup = new QProgressBar(RahmenPanel_PleaseWait);
    ProgressBar_PauseBackup->setObjectName(QStringLiteral("ProgressBar_PauseBackup"));
    ProgressBar_PauseBackup->setGeometry(32, 390, 153, 16);
    // A marquee: the bar runs on its own while the pause lasts.
    ProgressBar_PauseBackup->setRange(0, 0);
    ProgressBar_PauseBackup->setTextVisible(false);
    // The paused colour state of the bar.
    ProgressBar_PauseBackup->setStyleSheet(
        QStringLiteral("#ProgressBar_PauseBackup::chunk { background:rgb(230,180,0); }"));
    // Hidden by itself, it stays out of sight when the panel is shown, until it is shown
    // explicitly.
    ProgressBar_PauseBackup->hide();
    ProgressBar1 = new QProgressBar(RahmenPanel_PleaseWait);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The top is 480 - 1 - 23 = 456, so the bar ends one pixel above the block's lower edge.
    ProgressBar1->setGeometry(1, 480 - 1 - 23, 447, 23);
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setTextVisible(false);
    hide();
}

}  // namespace halvaro::app
