#pragma once

#include "app/panel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace halvaro::app {

class RadioGroup;

// The extended settings, laid over the lower half of the main panel. A right
// double click on its free area reveals the debug switch.
class SettingsPanel : public Panel {
    Q_OBJECT
public:
    explicit SettingsPanel(QWidget* mainPanel);

    Panel* Panel1;
    Panel* RahmenPanel17;  // "X"
    QCheckBox* CheckBox_TimeFolder;
    QCheckBox* CheckBox_FileIsInUse;
    QCheckBox* CheckBox_ShowProgress;
    QCheckBox* CheckBox_ShowProgress_Live;
    Panel* Panel9;
    QCheckBox* CheckBox_File_Archiv;
    QCheckBox* CheckBox_File_ReadOnly;
    QCheckBox* CheckBox_File_System;
    QCheckBox* CheckBox_File_Hidden;
    RadioGroup* RadioGroup_FileHandling;
    QCheckBox* CheckBox_CheckFileTimeDate;
    QCheckBox* CheckBox_StatusColored;
    QCheckBox* CheckBox_VerifyCopies;
    QCheckBox* CheckBox_Debug;
    QLabel* Label_WarnDays;
    QSpinBox* SpinEdit_WarnDays;
    QCheckBox* CheckBox_NotifySuccess;
    Panel* RahmenPanel19;
    Panel* Panel_CheckBackup;  // "Sicherung prüfen"
    QLineEdit* Edit_SetRoot;
    Panel* RahmenPanel18;   // root "..."
    Panel* Panel_TrialRun;  // "Probelauf"
};

}  // namespace halvaro::app
