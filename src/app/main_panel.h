#pragma once

#include "app/panel.h"

class QCheckBox;

namespace halvaro::app {

class CheckListBox;

// The main panel: the file types, the target folder, the log switches and the
// three folder lists. It holds the settings panel too (SettingsPanel).
class MainPanel : public Panel {
    Q_OBJECT
public:
    explicit MainPanel(QWidget* parent);

    Panel* Panel_FileExt;
    Panel* RahmenPanel5;  // mask "+"
    Panel* RahmenPanel6;  // mask "-"
    CheckListBox* CheckListBox_FileExt;

    Panel* RahmenPanel_Path;
    Panel* Panel4;
    Panel* Panel_FormatDrive;
    Panel* RahmenPanel8;  // target "..."
    Panel* Panel_Path;

    Panel* RahmenPanel16;  // "Einstellungen"
    QCheckBox* CheckBox_ShowErrors_Instantly;
    QCheckBox* CheckBox_Log_FileNames;
    QCheckBox* CheckBox_Log_Hints;
    QCheckBox* CheckBox_Log_Errors;

    Panel* RahmenPanel3;
    Panel* Panel3;
    Panel* RahmenPanel1;  // single "+"
    Panel* RahmenPanel2;  // single "-"
    CheckListBox* CheckListBox_SourceDirs_Single;

    Panel* RahmenPanel9;
    Panel* Panel2;
    Panel* RahmenPanel10;  // multi "+"
    Panel* RahmenPanel11;  // multi "-"
    CheckListBox* CheckListBox_SourceDirs_Multi;

    Panel* Panel5;
    Panel* Panel6;
    Panel* Panel7;  // exclusion "+"
    Panel* Panel8;  // exclusion "-"
    CheckListBox* CheckListBox_SourceDirs_Exclude;
};

}  // namespace halvaro::app
