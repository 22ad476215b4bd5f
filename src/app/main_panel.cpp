/*
 * Builds the fixed layout of the main panel: a block for the file types, one for the target
 * folder, the switches between them, and three folder blocks stacked below. Every control gets its
 * parent on creation, so Qt deletes it with the panel, and its coordinates count from that parent.
 * Nothing here reacts to clicks or loads data; TForm1 connects the buttons, and JobBinding finds
 * controls by the object names given here. Renaming a control that a settings row refers to makes
 * that lookup throw.
 */
#include "app/main_panel.h"

#include <QCheckBox>

#include "app/check_list_box.h"
#include "app/control_factory.h"
#include "app/looks.h"

namespace halvaro::app {

namespace {

const QString kPlus = QStringLiteral("+");
const QString kMinus = QStringLiteral("-");

// The list starts without entries from here; JobBinding::show() or the window fills it through
// showEntries. The accessible name is needed because the list itself carries no caption.
CheckListBox* makeList(const QString& name, const QColor& color, const QRect& geometry,
                       const QString& accessibleName, QWidget* parent) {
    auto* list = new CheckListBox(name, color, parent);
    list->setGeometry(geometry);
    list->setAccessibleName(accessibleName);
    return list;
}

}  // namespace

MainPanel::MainPanel(QWidget* parent)
    : Panel(QStringLiteral("RahmenPanel_Main"), QString(), parent) {
    // Fits the holder in TForm1: the top sits right under the caption bar, which is 33 high, and
    // the bottom at 33 + 495 = 528 stays above the last-run line at 530. The width leaves 8 pixels
    // on both sides of the 481 wide compact window.
    setGeometry(8, 33, 465, 495);
    applyLook(this, Look::Block);

    // Starting at -1 pushes the left and top border lines out of the parent, so they do not double
    // its own. The block covers columns -1 to 152 and rows -1 to 120; the target block starts at
    // column 152 and the first folder block at row 120, so neighbours share one border line.
    // Changing one size means moving its neighbours.
    Panel_FileExt = makeBlock(QStringLiteral("Panel_FileExt"), {-1, -1, 154, 122}, this);
    RahmenPanel5 =
        makeButtonPanel(QStringLiteral("RahmenPanel5"), kPlus, QStringLiteral("Maske hinzufügen"),
                        {100, 1, 25, 16}, Panel_FileExt);
    RahmenPanel6 =
        makeButtonPanel(QStringLiteral("RahmenPanel6"), kMinus, QStringLiteral("Maske entfernen"),
                        {126, 1, 25, 16}, Panel_FileExt);
    CheckListBox_FileExt = makeList(QStringLiteral("CheckListBox_FileExt"), kSkyBlue,
                                    {8, 24, 137, 88}, QStringLiteral("Dateitypen"), Panel_FileExt);

    RahmenPanel_Path = makeBlock(QStringLiteral("RahmenPanel_Path"), {152, -1, 312, 50}, this);
    Panel4 = makeHeader(QStringLiteral("Panel4"), QStringLiteral("Zielverzeichnis"), kSkyBlue, 17,
                        RahmenPanel_Path);
    // Replaces the geometry from makeHeader. The strip is one pixel wider than its 312 wide block,
    // and Qt clips the surplus.
    Panel4->setGeometry(0, 0, 313, 17);
    // This button and the "..." button are children of the block and not of the header, so they
    // are siblings of Panel4. Qt stacks later siblings on top, so both must be created after
    // Panel4, or the strip would cover them.
    Panel_FormatDrive = makeButtonPanel(
        QStringLiteral("Panel_FormatDrive"), QStringLiteral("Formatieren"),
        QStringLiteral("Ziellaufwerk formatieren"), {2, 1, 91, 15}, RahmenPanel_Path);
    RahmenPanel8 = makeButtonPanel(QStringLiteral("RahmenPanel8"), QStringLiteral("..."),
                                   QStringLiteral("Zielverzeichnis wählen"), {276, 1, 33, 15},
                                   RahmenPanel_Path);
    // Shows the target path and is not edited here, hence the label look. Its text stays empty
    // until JobBinding::show() or TForm1::setTargetPath sets it, so the accessible name says what
    // the path is for.
    Panel_Path = new Panel(QStringLiteral("Panel_Path"), QString(), RahmenPanel_Path);
    Panel_Path->setGeometry(-1, 24, 313, 25);
    applyLook(Panel_Path, Look::ButtonLabel);
    Panel_Path->setAccessibleName(QStringLiteral("Zielverzeichnis"));

    RahmenPanel16 =
        makeButtonPanel(QStringLiteral("RahmenPanel16"), QStringLiteral("Einstellungen"),
                        QStringLiteral("Einstellungen"), {160, 56, 129, 33}, this);
    RahmenPanel16->setToolTip(QStringLiteral("Weitere Dateieinstellungen anzeigen"));
    RahmenPanel16->setMnemonic(QLatin1Char('E'));
    Panel_FormatDrive->setMnemonic(QLatin1Char('F'));
    CheckBox_ShowErrors_Instantly =
        makeCheckBox(QStringLiteral("CheckBox_ShowErrors_Instantly"),
                     QStringLiteral("Fehler sofort anzeigen"), QString(), {160, 96, 153, 17}, this);
    // The three log boxes are 16 pixels apart but 17 high, so each overlaps the next by one row.
    // The last ends at 96 + 17 = 113, above the folder block that starts at 120.
    CheckBox_Log_FileNames =
        makeCheckBox(QStringLiteral("CheckBox_Log_FileNames"), QStringLiteral("Log Filenames"),
                     QString(), {352, 64, 105, 17}, this);
    CheckBox_Log_Hints =
        makeCheckBox(QStringLiteral("CheckBox_Log_Hints"), QStringLiteral("Log Hinweise"),
                     QString(), {352, 80, 105, 17}, this);
    CheckBox_Log_Errors =
        makeCheckBox(QStringLiteral("CheckBox_Log_Errors"), QStringLiteral("Log Errors"), QString(),
                     {352, 96, 105, 17}, this);

    RahmenPanel3 = makeBlock(QStringLiteral("RahmenPanel3"), {-1, 120, 466, 120}, this);
    Panel3 =
        makeHeader(QStringLiteral("Panel3"), QStringLiteral(" Startverzeichnisse ohne Unterordner"),
                   kSkyBlue, 19, RahmenPanel3);
    // Here the buttons are children of the header and count from its corner. The window listens to
    // mousePressed on this one, because its handler takes the mouse button, but to clicked on the
    // "-" beside it. The pair fills columns 411 to 435 and 437 to 461, with one column between.
    RahmenPanel1 = makeButtonPanel(QStringLiteral("RahmenPanel1"), kPlus,
                                   QStringLiteral("Startverzeichnis ohne Unterordner hinzufügen"),
                                   {411, 1, 25, 16}, Panel3);
    RahmenPanel2 = makeButtonPanel(QStringLiteral("RahmenPanel2"), kMinus,
                                   QStringLiteral("Startverzeichnis ohne Unterordner entfernen"),
                                   {437, 1, 25, 16}, Panel3);
    CheckListBox_SourceDirs_Single =
        makeList(QStringLiteral("CheckListBox_SourceDirs_Single"), kSkyBlue, {-1, 24, 466, 97},
                 QStringLiteral("Startverzeichnisse ohne Unterordner"), RahmenPanel3);

    RahmenPanel9 = makeBlock(QStringLiteral("RahmenPanel9"), {-1, 245, 466, 121}, this);
    Panel2 =
        makeHeader(QStringLiteral("Panel2"), QStringLiteral(" Startverzeichnisse mit Unterordner"),
                   kMoneyGreen, 19, RahmenPanel9);
    RahmenPanel10 = makeButtonPanel(QStringLiteral("RahmenPanel10"), kPlus,
                                    QStringLiteral("Startverzeichnis mit Unterordnern hinzufügen"),
                                    {411, 1, 25, 16}, Panel2);
    RahmenPanel11 = makeButtonPanel(QStringLiteral("RahmenPanel11"), kMinus,
                                    QStringLiteral("Startverzeichnis mit Unterordnern entfernen"),
                                    {437, 1, 25, 16}, Panel2);
    // The list has the colour of its header, which ties the two together; each folder block has
    // its own colour. It covers rows 24 to 120, the last row of the 121 high block.
    CheckListBox_SourceDirs_Multi =
        makeList(QStringLiteral("CheckListBox_SourceDirs_Multi"), kMoneyGreen, {-1, 24, 466, 97},
                 QStringLiteral("Startverzeichnisse mit Unterordner"), RahmenPanel9);

    // Ends at row 493, just inside the 495 high main panel, so a taller block above would push
    // this one out of sight.
    Panel5 = makeBlock(QStringLiteral("Panel5"), {-1, 373, 466, 121}, this);
    Panel6 = makeHeader(QStringLiteral("Panel6"),
                        QStringLiteral("Ausschlussverzeichnisse (mit Unterordnern)"), kSilver, 19,
                        Panel5);
    Panel7 = makeButtonPanel(QStringLiteral("Panel7"), kPlus,
                             QStringLiteral("Ausschlussverzeichnis hinzufügen"), {411, 1, 25, 16},
                             Panel6);
    Panel8 = makeButtonPanel(QStringLiteral("Panel8"), kMinus,
                             QStringLiteral("Ausschlussverzeichnis entfernen"), {437, 1, 25, 16},
                             Panel6);
    CheckListBox_SourceDirs_Exclude =
        makeList(QStringLiteral("CheckListBox_SourceDirs_Exclude"), kSilver, {-1, 24, 466, 97},
                 QStringLiteral("Ausschlussverzeichnisse"), Panel5);
}

}  // namespace halvaro::app
