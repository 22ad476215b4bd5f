/*
 * Builds the extended settings as one panel of controls at fixed pixel places. The constructor
 * gives the controls their names, German captions, tool tips and geometry and leaves them
 * reachable through the public pointers. It loads no stored values and connects no signals, so
 * both have to happen from outside through those pointers. Being children of the panel, the
 * controls are deleted with it.
 */
#include "app/settings_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "app/control_factory.h"
#include "app/looks.h"
#include "app/radio_group.h"

namespace halvaro::app {

namespace {

// Makes a panel in the ButtonLabel look. Clicks, focus keys and signals come from Panel itself, so
// the result can be connected like a button panel.
Panel* makeButtonLabel(const QString& name, const QString& caption, const QString& hint,
                       const QRect& geometry, QWidget* parent) {
    auto* label = new Panel(name, caption, parent);
    label->setGeometry(geometry);
    label->setToolTip(hint);
    applyLook(label, Look::ButtonLabel);
    return label;
}

}  // namespace

SettingsPanel::SettingsPanel(QWidget* mainPanel)
    : Panel(QStringLiteral("RahmenPanel_Setup_Advanced"), QString(), mainPanel) {
    // The places below are relative to this panel's corner, not to the main panel's. At x -1 the
    // first pixel column lies outside the main panel and is clipped.
    setGeometry(-1, 120, 465, 377);
    applyLook(this, Look::Block);

    Panel1 = makeHeader(QStringLiteral("Panel1"), QStringLiteral(" Erweiterte Einstellungen"),
                        kSkyBlue, 28, this);
    // Qt stacks later siblings on top, so this button has to be created after the header whose
    // strip it sits in; created first, it could end up covered. The order of creation is also the
    // default Tab order of the controls that take the focus.
    RahmenPanel17 = makeButtonPanel(QStringLiteral("RahmenPanel17"), QStringLiteral("X"),
                                    QStringLiteral("Erweiterte Einstellungen schließen"),
                                    {437, 1, 25, 25}, this);
    CheckBox_TimeFolder = makeCheckBox(
        QStringLiteral("CheckBox_TimeFolder"), QStringLiteral("Datum an Zielordner"),
        QStringLiteral("Diese Option fügt bei jeder Sicherung das aktuelle Datum an den "
                       "ausgewählten Zielordner."),
        {8, 34, 175, 17}, this);
    CheckBox_FileIsInUse = makeCheckBox(
        QStringLiteral("CheckBox_FileIsInUse"), QStringLiteral("Datei wird benutzt prüfen"),
        QStringLiteral("Dateien, die gerade benutzt werden, werden nicht mitkopiert."),
        {8, 64, 175, 17}, this);
    CheckBox_ShowProgress = makeCheckBox(
        QStringLiteral("CheckBox_ShowProgress"), QStringLiteral("Fortschritt anzeigen"),
        QStringLiteral("Wenn nicht markiert, erhöht sich der Sicherungsvorgang."), {8, 87, 175, 17},
        this);
    // The indent, x 27 against 8, shows that this option belongs to the one above. Here the link
    // is a visual one: ticking or clearing one box does not change or disable the other.
    CheckBox_ShowProgress_Live = makeCheckBox(
        QStringLiteral("CheckBox_ShowProgress_Live"), QStringLiteral("Fortschritt Live"),
        QStringLiteral("Die Kopieraktionen werden sofort angezeigt, dies erhöht ein wenig die "
                       "Dauer des gesamten Backup/Rücksicherung, ansonsten wird sporadisch der "
                       "Fortschritt angezeigt."),
        {27, 109, 175, 17}, this);
    Panel9 = makeButtonLabel(QStringLiteral("Panel9"), QStringLiteral("Dateiattribut Filter"),
                             QStringLiteral("Alle Dateien, folgende diese Attribute aufweisen, "
                                            "werden mit in die Sicherung einbezogen"),
                             {232, 38, 185, 17}, this);
    // The four attribute boxes stand 16 pixels apart under their heading, at y 61, 77, 93 and 109.
    CheckBox_File_Archiv =
        makeCheckBox(QStringLiteral("CheckBox_File_Archiv"), QStringLiteral("Archiv"),
                     QStringLiteral("Archiv-Dateien auch kopieren."), {251, 61, 175, 17}, this);
    CheckBox_File_ReadOnly = makeCheckBox(
        QStringLiteral("CheckBox_File_ReadOnly"), QStringLiteral("Schreibschutz"),
        QStringLiteral("Dateien mit Schreibschutz kopieren."), {251, 77, 175, 17}, this);
    CheckBox_File_System =
        makeCheckBox(QStringLiteral("CheckBox_File_System"), QStringLiteral("Systemdatei"),
                     QStringLiteral("Systemdateien kopieren."), {251, 93, 175, 17}, this);
    CheckBox_File_Hidden =
        makeCheckBox(QStringLiteral("CheckBox_File_Hidden"), QStringLiteral("Versteckte Datei"),
                     QStringLiteral("Versteckte Dateien mit in die Suche einbinden."),
                     {251, 109, 175, 17}, this);
    // The order of the captions sets the index that itemIndex and itemChosen use: 0 skips existing
    // files, 1 makes a copy, 2 overwrites. Moving a caption changes what a number means to the
    // code that reads it, so a new choice belongs at the end.
    RadioGroup_FileHandling =
        new RadioGroup(QStringLiteral("RadioGroup_FileHandling"),
                       {QStringLiteral("Bestehende Zieldateien immer überspringen"),
                        QStringLiteral("Kopie statt überschreiben"),
                        QStringLiteral("Dateien immer überschreiben")},
                       this);
    RadioGroup_FileHandling->setGeometry(8, 165, 270, 81);
    RadioGroup_FileHandling->setToolTip(QStringLiteral(
        "Wählen Sie aus, was geschehen soll, wenn schon eine gleiche Datei vorhanden ist."));
    // The group above ends at y 165 + 81 = 246, so this box follows 6 pixels below it. A fourth
    // radio choice would need more height and would push down what follows.
    CheckBox_CheckFileTimeDate = makeCheckBox(
        QStringLiteral("CheckBox_CheckFileTimeDate"),
        QStringLiteral("Dateidatum und Dateizeit auf Gleichheit prüfen"),
        QStringLiteral("Achtung ! Dies beschleunigt zwar die Gesamtdauer, kann aber auch zu "
                       "fehlerhaften Ergebnissen führen, da die Dateizeit nicht immer geändert "
                       "wird."),
        {27, 252, 325, 17}, this);
    CheckBox_VerifyCopies = makeCheckBox(
        QStringLiteral("CheckBox_VerifyCopies"), QStringLiteral("Kopien prüfen"),
        QStringLiteral("Liest jede Kopie vom Ziellaufwerk zurück und vergleicht sie mit der "
                       "Quelle, bevor sie gilt, und legt eine Prüfsummenliste der Sicherung an."),
        {27, 269, 250, 17}, this);
    CheckBox_StatusColored = makeCheckBox(
        QStringLiteral("CheckBox_StatusColored"), QStringLiteral("Farbige Statusübersicht"),
        QStringLiteral("Zeigt einen farbigen Statusbericht am Ende an."), {8, 287, 175, 17}, this);
    CheckBox_Debug =
        makeCheckBox(QStringLiteral("CheckBox_Debug"), QStringLiteral("CheckBox_Debug"), QString(),
                     {8, 306, 175, 17}, this);
    // The box keeps its own place at y 306, so revealing it later moves no other control.
    CheckBox_Debug->hide();
    // One text for the label and the spin box, so that both explain the setting in the same words.
    const QString warnHint = QStringLiteral(
        "Beim Start warnt das Fenster, wenn die letzte fehlerfreie Sicherung älter ist als so "
        "viele Tage (0: nie).");
    Label_WarnDays = new QLabel(QStringLiteral("Warnen nach Tagen:"), this);
    Label_WarnDays->setObjectName(QStringLiteral("Label_WarnDays"));
    Label_WarnDays->setGeometry(292, 170, 108, 17);
    Label_WarnDays->setFont(baseFont());
    // The rule finds the label by its object name: a new name has to be put into the selector too,
    // or the colour is lost.
    Label_WarnDays->setStyleSheet(
        QStringLiteral("#Label_WarnDays { color:%1; }").arg(cssColor(kButtonTextColor)));
    Label_WarnDays->setToolTip(warnHint);
    // No range is set here, so Qt's default of 0 to 99 applies, which includes the 0 that the hint
    // gives as "nie".
    SpinEdit_WarnDays = new QSpinBox(this);
    SpinEdit_WarnDays->setObjectName(QStringLiteral("SpinEdit_WarnDays"));
    // Label and spin box differ in height but share a centre line: 170 + 17 / 2 and 168 + 21 / 2
    // both give 178.5.
    SpinEdit_WarnDays->setGeometry(402, 168, 55, 21);
    SpinEdit_WarnDays->setFont(baseFont());
    SpinEdit_WarnDays->setToolTip(warnHint);
    // The label is not set as the spin box's buddy, so a screen reader gets the name from here.
    SpinEdit_WarnDays->setAccessibleName(QStringLiteral("Warnen nach Tagen ohne Sicherung"));
    // The radio group ends at x 8 + 270 = 278, which leaves this right-hand column free from 290
    // on.
    CheckBox_NotifySuccess = makeCheckBox(
        QStringLiteral("CheckBox_NotifySuccess"), QStringLiteral("Erfolg auch melden"),
        QStringLiteral("halvaro-batch meldet am Ende auf dem Desktop auch eine fehlerfreie "
                       "Sicherung, nicht nur Fehler."),
        {290, 196, 165, 17}, this);
    Panel_CheckBackup = makeButtonLabel(
        QStringLiteral("Panel_CheckBackup"), QStringLiteral("Sicherung prüfen"),
        QStringLiteral("Liest jede Datei der Sicherung vom Laufwerk und vergleicht sie mit der "
                       "Prüfsummenliste, die Läufe mit „Kopien prüfen“ anlegen."),
        {272, 287, 145, 17}, this);
    RahmenPanel19 = makeButtonLabel(
        QStringLiteral("RahmenPanel19"), QStringLiteral("Standard-Root festlegen"),
        QStringLiteral("Mit dem Root kann eine Ordnerstruktur aus einem Order heraus als Laufwerk "
                       "\"gemappt\" werden. Dabei wird aus dem Quellverzeichnis nicht mehr der "
                       "komplette Ordner/Pfad wiederhergestellt, sondern nur in diesem Ordner "
                       "liegende Daten/Ordner."),
        {272, 320, 185, 17}, this);
    Edit_SetRoot = new QLineEdit(this);
    Edit_SetRoot->setObjectName(QStringLiteral("Edit_SetRoot"));
    Edit_SetRoot->setGeometry(8, 343, 409, 19);
    Edit_SetRoot->setFont(baseFont());
    Edit_SetRoot->setStyleSheet(
        QStringLiteral("#Edit_SetRoot { color:%1; }").arg(cssColor(kButtonTextColor)));
    // The field has no caption of its own, so assistive tools need this name.
    Edit_SetRoot->setAccessibleName(QStringLiteral("Standard-Root"));
    Edit_SetRoot->setToolTip(
        QStringLiteral("Mit dem Root kann eine Ordnerstruktur aus einem Order heraus als Laufwerk "
                       "\"gemappt\" werden. Dabei wird aus dem Quellverzeichnis nicht mehr der "
                       "komplette ordnerPfad wiederhergestellt, sondern nur in diesem Ordner "
                       "liegende Daten/Ordner."));
    // The field ends at x 8 + 409 = 417, so the button stands 5 pixels to its right, centred on
    // the same height.
    RahmenPanel18 = makeButtonPanel(QStringLiteral("RahmenPanel18"), QStringLiteral("..."),
                                    QStringLiteral("Root-Ordner wählen"), {422, 344, 33, 17}, this);
    // Beside the rules it tries: after a change the user sees what the job would do.
    Panel_TrialRun = makeButtonPanel(QStringLiteral("Panel_TrialRun"), QStringLiteral("Probelauf"),
                                     QStringLiteral("Probelauf"), {320, 220, 110, 25}, this);
    // This replaces a tool tip the factory may have set from the short hint, so the long text is
    // the one shown.
    Panel_TrialRun->setToolTip(
        QStringLiteral("Zeigt im Statusbericht Datei für Datei, was die Sicherung mit diesen "
                       "Einstellungen täte, ohne etwas zu kopieren oder am Ziel anzulegen."));
    // Starts closed: a child hidden explicitly does not appear with its parent and needs its own
    // show.
    hide();
}

}  // namespace halvaro::app
